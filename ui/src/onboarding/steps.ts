export const ONBOARDING_STEPS = ['welcome', 'notifications', 'preferences', 'complete'] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export type NotificationStatus = 'pending' | 'granted' | 'denied';

export const WELCOME_FEATURES = [
  { sign: '💧', title: 'Water Reminders', line: 'Stay hydrated with timely nudges' },
  { sign: '🧍', title: 'Stand Reminders', line: 'Take breaks to stretch and move' },
  { sign: '🌙', title: 'Quiet Hours', line: "No interruptions when you're resting" },
] as const;
