export const ONBOARDING_STEPS = ['welcome', 'notifications', 'preferences', 'complete'] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export type NotificationStatus = 'pending' | 'granted' | 'denied';

export const WIZARD_WATER_OPTIONS = [
  { value: 15, label: '15 min' },
  { value: 30, label: '30 min' },
  { value: 45, label: '45 min' },
  { value: 60, label: '1 hour' },
] as const;

export const WIZARD_STAND_OPTIONS = [
  { value: 30, label: '30 min' },
  { value: 45, label: '45 min' },
  { value: 60, label: '1 hour' },
  { value: 90, label: '1.5 hours' },
] as const;

export const WELCOME_FEATURES = [
  { sign: '💧', title: 'Water Reminders', line: 'Stay hydrated with timely nudges' },
  { sign: '🧍', title: 'Stand Reminders', line: 'Take breaks to stretch and move' },
  { sign: '🌙', title: 'Quiet Hours', line: "No interruptions when you're resting" },
] as const;
