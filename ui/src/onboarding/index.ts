export { OnboardingWizard } from './OnboardingWizard';
export type { OnboardingWizardProps } from './OnboardingWizard';
export { finishOnboarding } from './finish';
export type { OnboardingChoices } from './finish';
export { ONBOARDING_STEPS } from './steps';
export type { NotificationStatus, OnboardingStep } from './steps';
