import { setFirstLaunch, setOnboardingCompleted } from '../settings_store';
import { Button, Card } from '../shell/controls';

export interface OnboardingWizardProps {
  /** Called once setup is finished: the window switches to the main view. */
  onComplete: () => void;
}

/** A minimal welcome until the full setup wizard lands: one step that finishes setup. */
export function OnboardingWizard({ onComplete }: OnboardingWizardProps) {
  const finish = async () => {
    try {
      await setOnboardingCompleted(true);
      await setFirstLaunch(false);
    } catch (error) {
      console.error('Error completing onboarding:', error);
    }
    onComplete();
  };
  return (
    <div className="onboarding-placeholder">
      <Card variant="glass" padding="lg" className="onboarding-placeholder__card">
        <h1>Welcome to Quorvil</h1>
        <p>Gentle reminders to drink water and stand up during the day.</p>
        <Button size="lg" onClick={finish}>
          Get Started
        </Button>
      </Card>
    </div>
  );
}
