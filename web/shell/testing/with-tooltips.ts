// Renders a component inside the tooltip context the root layout gives the page.
import type { Component } from 'svelte';
import { render } from '@testing-library/svelte';
import WithTooltips from './WithTooltips.test-fixture.svelte';

export function renderWithTooltips<P extends Record<string, unknown>>(component: Component<P>, props: P) {
  return render(WithTooltips as unknown as Component<{ component: Component<P>; props: P }>, {
    props: { component, props },
  });
}
