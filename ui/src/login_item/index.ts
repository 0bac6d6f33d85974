export {
  applyStartAtLogin,
  disableLoginItem,
  enableLoginItem,
  isLoginItemEnabled,
  loginItemNotFollowedText,
  setLoginItemEnabled,
} from './login_item';
