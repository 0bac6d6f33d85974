export { OnboardingWizard } from './OnboardingWizard';
export type { OnboardingWizardProps } from './OnboardingWizard';
