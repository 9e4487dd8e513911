// Stand-in for the announcement and update strips until the update checks land.

export function AppBanners() {
  return null;
}
