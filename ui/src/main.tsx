import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { whenBackEndReady } from './bridge';
import { App } from './shell';
import { ThemeProvider } from './theme';
import './theme/theme.css';

whenBackEndReady(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <ThemeProvider>
        <App />
      </ThemeProvider>
    </StrictMode>,
  ),
);
