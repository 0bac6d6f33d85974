import { useEffect, useState } from 'react';
import { invoke, listen } from '../bridge';

/** Whether a tray host shows Quorvil's icon, as the back end answers `get_tray_status`. */
export interface TrayStatus {
  host: boolean;
}

function isTrayStatus(value: unknown): value is TrayStatus {
  return (
    typeof value === 'object' && value !== null && typeof (value as TrayStatus).host === 'boolean'
  );
}

/**
 * Whether the desktop shows the tray icon: asked once, then followed through
 * the "tray:status" event. Answers true until the back end says otherwise, and
 * when it cannot be asked, so no notice appears on a guess.
 */
export function useTrayHost(): boolean {
  const [host, setHost] = useState(true);
  useEffect(() => {
    let live = true;
    const apply = (value: unknown) => {
      if (live && isTrayStatus(value)) setHost(value.host);
    };
    // Listening first: an answer arrives after every change sent before it, so
    // taking answers and events in the order they come keeps the latest.
    const stopListening = listen('tray:status', (event) => apply(event.payload));
    stopListening
      .then(() => invoke('get_tray_status'))
      .then(apply)
      .catch((error: unknown) => console.error('Error reading the tray status:', error));
    return () => {
      live = false;
      void stopListening.then((stop) => stop()).catch(() => {});
    };
  }, []);
  return host;
}
