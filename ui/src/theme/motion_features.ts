// The animation engine's features: animations, exits, gestures and layout
// (the settings tabs' highlight and the setup wizard's steps move by layout).
// Loaded in a script of their own after the first paint; nothing else may
// import them, or they land in the first script again.
export { domMax as default } from 'framer-motion';
