/** Addresses the interface opens in the default browser or mail client. */
export const EXTERNAL_LINKS = {
  FAQ: 'https://quorvil.app/faq',
  WEBSITE: 'https://quorvil.app',
  SUPPORT_EMAIL: 'mailto:support@quorvil.app',
  PRIVACY: 'https://quorvil.app/privacy',
  TERMS: 'https://quorvil.app/terms',
  RELEASE_NOTES: 'https://quorvil.app/releases',
} as const;
