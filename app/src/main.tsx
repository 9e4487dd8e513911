import "./styles/index.css";
import { afterFirstPaint } from "./app/after-first-paint";
import { bridgePresent } from "./platform/bridge";

// The page document paints the splash with the style sheet alone. What the page needs next is
// asked for only once that paint is on screen (fetched and compiled before it, it would hold it
// back), all of it at once: the page's script, the platform module it chooses first (inside the
// desktop window) and the Latin and Cyrillic subsets of the font, which the style sheet would
// ask for only once text is laid out.
afterFirstPaint(() => {
  const page = import("./start");
  if (bridgePresent()) void import("./platform/native");
  void document.fonts?.load('1em "Inter Variable"', "Aa Бб").catch(() => undefined);
  void page.then(({ main }) => main());
});
