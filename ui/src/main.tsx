import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './shell';
import { ThemeProvider } from './theme';
import './theme/theme.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ThemeProvider>
      <App />
    </ThemeProvider>
  </StrictMode>,
);
