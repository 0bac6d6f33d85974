type Listener = (event: MediaQueryListEvent) => void;

/** A media query whose answer a test sets and changes. */
function controllableQuery(media: string, initially: boolean) {
  let matches = initially;
  const listeners = new Set<Listener>();
  const query = {
    get matches() {
      return matches;
    },
    media,
    addEventListener: (_: string, listener: Listener) => listeners.add(listener),
    removeEventListener: (_: string, listener: Listener) => listeners.delete(listener),
  };
  return {
    query,
    set(next: boolean) {
      matches = next;
      for (const listener of [...listeners]) listener({ matches, media } as MediaQueryListEvent);
    },
    listenerCount: () => listeners.size,
  };
}

const COLOR_SCHEME = '(prefers-color-scheme: dark)';
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

/**
 * A controllable `matchMedia` for the colour-scheme and reduced-motion
 * preferences; any other query does not match.
 */
export function installMediaPreferences({ dark = false, reducedMotion = false } = {}) {
  const scheme = controllableQuery(COLOR_SCHEME, dark);
  const motion = controllableQuery(REDUCED_MOTION, reducedMotion);
  vi.stubGlobal(
    'matchMedia',
    vi.fn((media: string) => {
      if (media === COLOR_SCHEME) return scheme.query;
      if (media === REDUCED_MOTION) return motion.query;
      return controllableQuery(media, false).query;
    }),
  );
  return { scheme, motion };
}

/** A controllable `matchMedia` for the colour-scheme preference. */
export function installColorScheme(initiallyDark: boolean) {
  const { scheme } = installMediaPreferences({ dark: initiallyDark });
  return { set: scheme.set, listenerCount: scheme.listenerCount };
}
