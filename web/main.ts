import './platform/native';
import { mount } from 'svelte';
import App from './App.svelte';
import './assets/app.css';
import { releaseCancelledAnimations } from './lib/release-animations';

releaseCancelledAnimations();

const target = document.getElementById('app');
if (!target) throw new Error('missing #app');
export default mount(App, { target });
