import './platform/native';
import { mount } from 'svelte';
import App from './App.svelte';
import './assets/app.css';
import { releaseCancelledAnimations } from './lib/release-animations';
import { ringScriptFocusAfterKeys } from './shell/keyboard-focus-rings';
import { warmUpMediaEngine } from './media/engine-warm-up';

releaseCancelledAnimations();
ringScriptFocusAfterKeys(window);

const target = document.getElementById('app');
if (!target) throw new Error('missing #app');
export default mount(App, { target });

// After the first frame, so the page shows before the media engine starts.
requestAnimationFrame(() => setTimeout(() => void warmUpMediaEngine()));
