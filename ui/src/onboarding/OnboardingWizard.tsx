import { AnimatePresence, m } from 'framer-motion';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import {
  checkNotificationPermission,
  openNotificationSettings,
  requestNotificationPermission,
} from '../reminders';
import { isMacPlatform } from '../controls';
import {
  getStandInterval,
  getStartAtLogin,
  getWaterInterval,
  SETTINGS_DEFAULTS,
} from '../settings_store';
import { useEntranceAllowed, useMotionAllowed } from '../theme';
import { useTrayHost } from '../shell/tray_status';
import { loginItemNotFollowedText } from '../login_item';
import { finishOnboarding } from './finish';
import { STAND_INTERVAL_OPTIONS, WATER_INTERVAL_OPTIONS } from '../pages/common/interval_options';
import { ONBOARDING_STEPS, WELCOME_FEATURES } from './steps';
import type { NotificationStatus, OnboardingStep } from './steps';
import './onboarding.css';

export interface OnboardingWizardProps {
  /** Called once setup is finished: the window switches to the main view. */
  onComplete: () => void;
}

/** A step change: the old step leaves, then the new one comes in; both within the entrance budget. */
const STEP_OUT_S = 0.08;
const STEP_IN_S = 0.12;

function Picture({ children, spin = false }: { children: ReactNode; spin?: boolean }) {
  const moving = useEntranceAllowed();
  return (
    <m.div
      className="wizard__picture"
      initial={moving ? { scale: 0, rotate: spin ? -180 : 0 } : false}
      animate={{ scale: 1, rotate: 0 }}
      // Grows with a little overshoot, together with its step.
      transition={{ duration: STEP_IN_S, ease: 'backOut' }}
    >
      {children}
    </m.div>
  );
}

function ChoiceRow({
  label,
  options,
  value,
  onChange,
  tone,
}: {
  label: string;
  options: readonly { value: number; label: string }[];
  value: number;
  onChange: (minutes: number) => void;
  tone: 'water' | 'stand';
}) {
  // A stored interval that is not one of the four (set on another page) is offered too.
  const shown = options.some((option) => option.value === value)
    ? options
    : [...options, { value, label: `${value} min` }].sort((a, b) => a.value - b.value);
  return (
    <div
      className={`wizard__choices${shown.length > 4 ? ' wizard__choices--five' : ''}`}
      role="group"
      aria-label={label}
    >
      {shown.map((option) => (
        <button
          key={option.value}
          type="button"
          className={`wizard__choice wizard__choice--${tone}${
            option.value === value ? ' is-chosen' : ''
          }`}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** Four steps that greet a new user, ask for notifications and take the first preferences. */
export function OnboardingWizard({ onComplete }: OnboardingWizardProps) {
  const [step, setStep] = useState<OnboardingStep>('welcome');
  const [status, setStatus] = useState<NotificationStatus>('pending');
  const [startAtLogin, setStartAtLogin] = useState<boolean>(SETTINGS_DEFAULTS.START_AT_LOGIN);
  const [waterInterval, setWaterInterval] = useState<number>(SETTINGS_DEFAULTS.WATER_INTERVAL);
  const [standInterval, setStandInterval] = useState<number>(SETTINGS_DEFAULTS.STAND_INTERVAL);
  const [busy, setBusy] = useState(false);
  // Why the last finishing failed; the wizard stays where it is and says so.
  const [finishFailure, setFinishFailure] = useState<string | null>(null);
  const [loginNotice, setLoginNotice] = useState<string | null>(null);
  const [settingsUnopened, setSettingsUnopened] = useState(false);
  const finishing = useRef(false);
  const touched = useRef(false);
  const focusNextHeading = useRef(false);
  const moving = useMotionAllowed();
  const mac = isMacPlatform();
  // Without a tray host there is no panel icon to point at.
  const trayShown = useTrayHost();
  const stepIndex = ONBOARDING_STEPS.indexOf(step);

  // A restarted setup starts from the stored choices (the defaults on a first start).
  useEffect(() => {
    let live = true;
    Promise.all([getWaterInterval(), getStandInterval(), getStartAtLogin()])
      .then(([water, stand, login]) => {
        if (!live || touched.current) return;
        setWaterInterval(water);
        setStandInterval(stand);
        setStartAtLogin(login);
      })
      .catch((error: unknown) => console.error('Error reading stored choices:', error));
    return () => {
      live = false;
    };
  }, []);

  // Each new step takes the focus to its heading as it appears (after the
  // old step has left), so the focus never falls back to the page.
  const stepHeading = useCallback((node: HTMLHeadingElement | null) => {
    if (node && focusNextHeading.current) {
      focusNextHeading.current = false;
      node.focus({ preventScroll: true });
    }
  }, []);

  const choose =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      touched.current = true;
      set(value);
    };

  const next = () => {
    focusNextHeading.current = true;
    setStep(ONBOARDING_STEPS[Math.min(stepIndex + 1, ONBOARDING_STEPS.length - 1)]);
  };

  const enableNotifications = async () => {
    setBusy(true);
    try {
      if (await checkNotificationPermission()) {
        setStatus('granted');
      } else {
        const answer = await requestNotificationPermission();
        setStatus(answer === 'granted' ? 'granted' : 'denied');
      }
    } catch (error) {
      console.error('Error requesting notification permission:', error);
      setStatus('denied');
    } finally {
      setBusy(false);
    }
  };

  const finish = async (useDefaults = false) => {
    // One finishing at a time, whichever button started it.
    if (finishing.current) return;
    finishing.current = true;
    setBusy(true);
    setFinishFailure(null);
    setLoginNotice(null);
    const choices = useDefaults
      ? {
          waterInterval: SETTINGS_DEFAULTS.WATER_INTERVAL,
          standInterval: SETTINGS_DEFAULTS.STAND_INTERVAL,
          startAtLogin: SETTINGS_DEFAULTS.START_AT_LOGIN,
        }
      : { waterInterval, standInterval, startAtLogin };
    if (useDefaults) {
      touched.current = true;
      setWaterInterval(choices.waterInterval);
      setStandInterval(choices.standInterval);
      setStartAtLogin(choices.startAtLogin);
    }
    try {
      const followed = await finishOnboarding({ ...choices, notificationStatus: status });
      // Set up, but what the user chose for login did not happen: say so first.
      if (followed) onComplete();
      else setLoginNotice(loginItemNotFollowedText(choices.startAtLogin));
    } catch (error) {
      console.error('Error finishing onboarding:', error);
      setFinishFailure(error instanceof Error ? error.message : String(error));
    } finally {
      finishing.current = false;
      setBusy(false);
    }
  };

  let content: ReactNode;
  if (step === 'welcome') {
    content = (
      <>
        <Picture>
          <img src="/logo.svg" alt="Quorvil" width={96} height={96} className="wizard__logo" />
        </Picture>
        <h1 className="wizard__title" ref={stepHeading} tabIndex={-1}>
          Welcome to Quorvil
        </h1>
        <p className="wizard__text">
          Your gentle reminder to stay hydrated and take regular breaks throughout the day.
        </p>
        <ul className="wizard__box wizard__features">
          {WELCOME_FEATURES.map((feature) => (
            <li key={feature.title}>
              <span className="wizard__feature-sign" aria-hidden="true">
                {feature.sign}
              </span>
              <span>
                <strong>{feature.title}</strong>
                <span className="wizard__muted">{feature.line}</span>
              </span>
            </li>
          ))}
        </ul>
        <button type="button" className="wizard__button" onClick={next}>
          Get Started
        </button>
      </>
    );
  } else if (step === 'notifications') {
    content = (
      <>
        <Picture>
          <span className="wizard__emoji">🔔</span>
        </Picture>
        <h1 className="wizard__title" ref={stepHeading} tabIndex={-1}>
          Enable Notifications
        </h1>
        <p className="wizard__text">
          Quorvil needs permission to send you reminders. Don&apos;t worry, we&apos;ll respect your
          focus time.
        </p>
        {status === 'pending' && (
          <>
            <button
              type="button"
              className="wizard__button"
              disabled={busy}
              onClick={() => void enableNotifications()}
            >
              {busy ? 'Checking...' : 'Enable Notifications'}
            </button>
            <button type="button" className="wizard__link" onClick={next}>
              Skip for now
            </button>
          </>
        )}
        {status === 'granted' && (
          <>
            <p className="wizard__box wizard__granted" role="status">
              <span aria-hidden="true">✓</span> Notifications enabled!
            </p>
            <button type="button" className="wizard__button" onClick={next}>
              Continue
            </button>
          </>
        )}
        {status === 'denied' && (
          <>
            <p className="wizard__denied" role="alert">
              <strong>Notifications are disabled.</strong> Quorvil won&apos;t be able to remind you
              to stay healthy.{' '}
              {mac
                ? 'You can enable them in System Settings.'
                : "You can allow them in your desktop's settings."}
            </p>
            {settingsUnopened && (
              <p className="wizard__muted" role="status">
                {mac
                  ? 'System Settings could not be opened; open it yourself.'
                  : "No settings program could be opened; open your desktop's settings yourself."}
              </p>
            )}
            <div className="wizard__pair">
              <button
                type="button"
                className="wizard__button wizard__button--secondary"
                onClick={() =>
                  void openNotificationSettings().then((opened) => setSettingsUnopened(!opened))
                }
              >
                Open Settings
              </button>
              <button type="button" className="wizard__button" onClick={next}>
                Continue Anyway
              </button>
            </div>
          </>
        )}
      </>
    );
  } else if (step === 'preferences') {
    content = (
      <>
        <Picture>
          <span className="wizard__emoji">⚙️</span>
        </Picture>
        <h1 className="wizard__title" ref={stepHeading} tabIndex={-1}>
          Your Preferences
        </h1>
        <p className="wizard__text">
          Set up your reminder intervals. You can always change these later.
        </p>
        <div className="wizard__box wizard__login">
          <span>
            <strong id="wizard-login-title">Start at Login</strong>
            <span className="wizard__muted">Launch Quorvil when you log in</span>
          </span>
          <button
            type="button"
            role="switch"
            aria-checked={startAtLogin}
            aria-labelledby="wizard-login-title"
            className={`wizard__switch${startAtLogin ? ' is-on' : ''}`}
            onClick={() => {
              touched.current = true;
              setStartAtLogin((on) => !on);
            }}
          >
            <m.span
              className="wizard__knob"
              layout={moving}
              transition={{ type: 'spring', stiffness: 500, damping: 30 }}
            />
          </button>
        </div>
        <div className="wizard__box">
          <p className="wizard__box-title">
            <span aria-hidden="true">💧</span> Water Reminder
          </p>
          <ChoiceRow
            label="Water Reminder"
            options={WATER_INTERVAL_OPTIONS}
            value={waterInterval}
            onChange={choose(setWaterInterval)}
            tone="water"
          />
        </div>
        <div className="wizard__box">
          <p className="wizard__box-title">
            <span aria-hidden="true">🧍</span> Stand Reminder
          </p>
          <ChoiceRow
            label="Stand Reminder"
            options={STAND_INTERVAL_OPTIONS}
            value={standInterval}
            onChange={choose(setStandInterval)}
            tone="stand"
          />
        </div>
        <div className="wizard__pair">
          <button
            type="button"
            className="wizard__button wizard__button--secondary"
            onClick={() => void finish(true)}
          >
            Use Defaults
          </button>
          <button type="button" className="wizard__button" onClick={next}>
            Continue
          </button>
        </div>
      </>
    );
  } else {
    content = (
      <>
        <Picture spin>
          <span className="wizard__emoji">🎉</span>
        </Picture>
        <h1 className="wizard__title" ref={stepHeading} tabIndex={-1}>
          You&apos;re All Set!
        </h1>
        {mac ? (
          <p className="wizard__text">
            Quorvil is ready to help you stay healthy. Look for the 💧 icon in your menu bar.
          </p>
        ) : trayShown ? (
          <p className="wizard__text">
            Quorvil is ready to help you stay healthy. Look for its icon{' '}
            <img src="/logo.svg" alt="" width={18} height={18} className="wizard__inline-icon" /> in
            your panel.
          </p>
        ) : (
          <p className="wizard__text">
            Quorvil is ready to help you stay healthy. This desktop shows no tray icons, so Quorvil
            has no icon in your panel.
          </p>
        )}
        <div className="wizard__box wizard__tips">
          <strong>Quick tips:</strong>
          {mac ? (
            <ul>
              <li>Click the menu bar icon to snooze or toggle reminders</li>
              <li>
                Press <kbd>⌘ ,</kbd> to open settings
              </li>
              <li>Quiet hours are set from 10 PM to 7 AM by default</li>
            </ul>
          ) : trayShown ? (
            <ul>
              <li>Click the panel icon to snooze or toggle reminders</li>
              <li>Choose ⚙️ Settings... in the icon&apos;s menu to come back to this window</li>
              <li>Quiet hours are set from 10 PM to 7 AM by default</li>
            </ul>
          ) : (
            <ul>
              <li>Reminders keep coming while this window is closed</li>
              <li>Open Quorvil again from your applications menu to come back to this window</li>
              <li>Quiet hours are set from 10 PM to 7 AM by default</li>
            </ul>
          )}
        </div>
        <button
          type="button"
          className="wizard__button"
          disabled={busy}
          onClick={() => void finish()}
        >
          {busy ? 'Setting up...' : 'Start Using Quorvil'}
        </button>
      </>
    );
  }

  return (
    <div className="wizard">
      <div className="wizard__card">
        <div className="wizard__progress" aria-label={`Step ${stepIndex + 1} of 4`} role="img">
          {ONBOARDING_STEPS.map((name, index) => (
            <span
              key={name}
              className={`wizard__segment${index <= stepIndex ? ' is-done' : ''}`}
              data-step={name}
            />
          ))}
        </div>
        <AnimatePresence mode="wait" initial={false}>
          <m.div
            key={step}
            className="wizard__step"
            initial={moving ? { opacity: 0, x: 50 } : false}
            animate={{ opacity: 1, x: 0, transition: { duration: moving ? STEP_IN_S : 0 } }}
            exit={
              moving
                ? { opacity: 0, x: -50, transition: { duration: STEP_OUT_S } }
                : { opacity: 1, transition: { duration: 0 } }
            }
          >
            {content}
          </m.div>
        </AnimatePresence>
        {finishFailure !== null && (
          <p className="wizard__error" role="alert">
            Setup could not be saved ({finishFailure}). Try again.
          </p>
        )}
        {loginNotice !== null && (
          <div className="wizard__error" role="alert">
            <p>{loginNotice}</p>
            <button type="button" className="wizard__button" onClick={onComplete}>
              OK
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
