import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import reactRefresh from 'eslint-plugin-react-refresh';
import tseslint from 'typescript-eslint';

// Features talk to the back end only through the bridge module; pages reach
// storage only through their feature's functions.
const restrictedPlatformAccess = {
  'no-restricted-syntax': [
    'error',
    {
      selector: "MemberExpression[object.name='window'][property.name='__QUORVIL_BRIDGE__']",
      message: 'Use the typed bridge module in src/bridge.',
    },
  ],
  'no-restricted-globals': [
    'error',
    { name: 'localStorage', message: "Read local storage through the feature's data functions." },
  ],
};

// Animated elements are `m` elements under the theme's LazyMotion, whose
// features load after the first paint; the full `motion` element or a static
// import of the features would put the whole animation engine in the first script.
const restrictedMotionImports = {
  'no-restricted-imports': [
    'error',
    {
      paths: [
        {
          name: 'framer-motion',
          importNames: ['motion', 'domAnimation', 'domMax'],
          message: 'Use `m` elements; the features load lazily (src/theme/motion_features.ts).',
        },
      ],
    },
  ],
};

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'test-results', 'playwright-report'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, 'react-refresh': reactRefresh },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'react-refresh/only-export-components': 'off',
    },
  },
  {
    files: ['src/pages/**/*.{ts,tsx}', 'src/shell/**/*.{ts,tsx}', 'src/onboarding/**/*.{ts,tsx}'],
    ignores: ['**/*.test.{ts,tsx}'],
    rules: restrictedPlatformAccess,
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/theme/motion_features.ts'],
    rules: restrictedMotionImports,
  },
  {
    files: ['tests/**/*.{js,mjs}', '*.config.{js,ts}'],
    languageOptions: { globals: globals.node },
  },
);
