// The page in an ordinary browser with an in-memory native side: for looking
// at the layout and themes without the program. The store file lives in
// local storage so that a reload behaves like a restart.
import { mount } from 'svelte';
import App from '../../App.svelte';
import '../../assets/app.css';
import { fakeStoreFile, installFakeBridge } from '../../platform/fake';

const FILE_KEY = 'preview-settings.json';
const fake = installFakeBridge();
fakeStoreFile(fake, JSON.parse(localStorage.getItem(FILE_KEY) ?? '{}') as Record<string, unknown>, (file) =>
  localStorage.setItem(FILE_KEY, JSON.stringify(file, null, 2)),
);
let maximized = false;

fake
  .handle('plugin:app|version', () => '0.1.1')
  .handle('plugin:http|fetch', () => 1)
  .handle('plugin:http|fetch_send', () => ({ status: 200, url: '', headers: [], rid: 2 }))
  .handle('plugin:http|fetch_read_body', () => btoa('"0.2.0"'))
  .handle('plugin:opener|open_path', () => null)
  .handle('plugin:window|is_maximized', () => maximized)
  .handle('plugin:window|minimize', () => null)
  .handle('plugin:window|close', () => null)
  .handle('plugin:window|start_dragging', () => null);
for (const op of ['toggle_maximize', 'internal_toggle_maximize'] as const) {
  fake.handle(`plugin:window|${op}`, () => {
    maximized = !maximized;
    setTimeout(() => fake.emit('window-resized', { width: 1280, height: 800 }), 10);
    return null;
  });
}

const target = document.getElementById('app');
if (!target) throw new Error('missing #app');
mount(App, { target });
