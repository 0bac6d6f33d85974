/**
 * The webview's local storage, behind a seam so the mock back end and the
 * tests can swap in an in-memory store (including one that refuses writes,
 * as a full quota does). Features read and write local storage only through
 * `webStorage()`.
 */
let override: Storage | null = null;

export function webStorage(): Storage {
  return override ?? window.localStorage;
}

export function setWebStorage(storage: Storage | null): void {
  override = storage;
}

/** A Storage kept in memory. With `refuseWrites` set, every write throws. */
export class MemoryStorage implements Storage {
  refuseWrites = false;
  private readonly items = new Map<string, string>();

  get length(): number {
    return this.items.size;
  }

  clear(): void {
    this.items.clear();
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }

  removeItem(key: string): void {
    this.items.delete(key);
  }

  setItem(key: string, value: string): void {
    if (this.refuseWrites) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    this.items.set(key, String(value));
  }
}
