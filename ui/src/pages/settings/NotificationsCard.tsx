import { useEffect, useState } from 'react';
import { getKeepRemindersOnScreen, setKeepRemindersOnScreen } from '../../settings_store';
import { Card, CardHeader, Toggle } from '../../controls';

/** How reminder notifications behave on the desktop; the back end reads the choice for each reminder. */
export function NotificationsCard() {
  const [keep, setKeep] = useState(false);
  const [switchError, setSwitchError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    getKeepRemindersOnScreen()
      .then((stored) => {
        if (live) setKeep(stored);
      })
      .catch((error: unknown) => console.error('Error loading notification settings:', error));
    return () => {
      live = false;
    };
  }, []);

  const change = (on: boolean) => {
    // Shown at once; a failed save puts the switch back and says so.
    setSwitchError(null);
    setKeep(on);
    setKeepRemindersOnScreen(on).catch((error: unknown) => {
      console.error('Error updating keep reminders on screen:', error);
      setKeep(!on);
      setSwitchError(`The notification setting was not saved (${String(error)}).`);
    });
  };

  return (
    <Card>
      <CardHeader icon="🔔" title="Notifications" subtitle="How reminders appear on your desktop" />
      <div className="about-row">
        <div>
          <p className="about-row__title" id="keep-reminders-title">
            Keep reminders on screen until I answer
          </p>
          <p className="settings-muted" id="keep-reminders-line">
            A reminder stays until you pick Done or Snooze, where your desktop allows it
          </p>
        </div>
        <Toggle
          checked={keep}
          onChange={change}
          labelledBy="keep-reminders-title"
          describedBy="keep-reminders-line"
        />
      </div>
      {switchError && (
        <p className="about-result about-result--error" role="alert">
          {switchError}
        </p>
      )}
    </Card>
  );
}
