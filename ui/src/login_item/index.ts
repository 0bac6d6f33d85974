export {
  applyStartAtLogin,
  disableLoginItem,
  enableLoginItem,
  isLoginItemEnabled,
  setLoginItemEnabled,
} from './login_item';
