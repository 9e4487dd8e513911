/**
 * Asks for the Latin and Cyrillic subsets of the font, which every first screen shows: the style
 * sheet alone would ask for them only once text is laid out. Called once the first paint is
 * done, so that the paint never waits for them.
 */
export function startFonts(): void {
  void document.fonts?.load('1em "Inter Variable"', "Aa Бб").catch(() => undefined);
}
