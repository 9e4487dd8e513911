/**
 * Blob URLs by key for the page's life. The promise is stored before it settles, so callers
 * asking at the same time share one load; a load that fails is forgotten, so the next request
 * tries again. URLs are never revoked: an element may still show one.
 */
export class BlobUrlCache {
  private readonly entries = new Map<string, Promise<string>>();

  /** A load already asked for (settled or not), without starting one. */
  peek(key: string): Promise<string> | undefined {
    return this.entries.get(key);
  }

  get(key: string, load: () => Promise<Blob>): Promise<string> {
    const known = this.entries.get(key);
    if (known) return known;
    const loading = load().then((blob) => URL.createObjectURL(blob));
    this.entries.set(key, loading);
    loading.catch(() => {
      if (this.entries.get(key) === loading) this.entries.delete(key);
    });
    return loading;
  }
}
