import "./styles/index.css";
import { afterFirstPaint } from "./app/after-first-paint";
import { bridgePresent } from "./platform/bridge";
import { startFonts } from "./styles/start-fonts";

// The page document paints the splash with the style sheet alone. What the page needs next is
// asked for only once that paint is on screen (fetched and compiled before it, it would hold it
// back), all of it at once: the page's script, the platform module it chooses first (inside the
// desktop window) and the fonts.
afterFirstPaint(() => {
  const page = import("./start");
  if (bridgePresent()) void import("./platform/native");
  startFonts();
  void page.then(({ main }) => main());
});
