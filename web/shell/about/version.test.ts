import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../platform/fake';
import { bytesToBase64 } from '../../platform/base64';
import { checkLatestVersion, isVersionLower, versionText } from './version';

describe('isVersionLower', () => {
  it.each([
    ['0.0.1', '0.2.0', true],
    ['0.1.1', '0.1.1', false],
    ['0.1.1', '0.0.9', false],
    ['0.1.9', '0.1.10', true],
    ['0.10.0', '0.9.9', false],
    ['1.2', '1.2.0', false],
    ['1.2', '1.2.1', true],
    ['1.2.1', '1.2', false],
    ['2.0.0', '10.0.0', true],
    ['v0.1.1', '0.1.2', true],
    // parts that are not numbers never compare as NaN (which would make every answer false)
    ['0.1.1', '0.1.x', false],
    ['0.1.1', '0.2.beta', true],
    ['0.1.1-rc1', '0.1.1', false],
    ['0.1.1', '', false],
    ['', '0.0.1', true],
  ])('%s lower than %s: %s', (installed, latest, lower) => {
    expect(isVersionLower(installed, latest)).toBe(lower);
  });
});

describe('checkLatestVersion', () => {
  function serve(status: number, body: string) {
    const fake = installFakeBridge();
    fake
      .handle('plugin:http|fetch', () => 7)
      .handle('plugin:http|fetch_send', () => ({ status, url: 'x', headers: [], rid: 8 }))
      .handle('plugin:http|fetch_read_body', () => bytesToBase64(new TextEncoder().encode(body)))
      .handle('plugin:http|fetch_cancel_body', () => null);
    return fake;
  }

  it.each([
    ['https://velmarinth.app/', 'https://velmarinth.app/api/version'],
    ['http://127.0.0.1:8080/updates/', 'http://127.0.0.1:8080/updates/api/version'],
  ])('GETs api/version on the server the program names (%s) and parses the body', async (server, url) => {
    const fake = serve(200, '"0.2.0"');
    fake.server = server;
    await expect(checkLatestVersion()).resolves.toBe('0.2.0');
    expect(fake.callsTo('plugin:http|fetch')[0]?.args).toEqual({ method: 'GET', url, headers: [] });
    expect(fake.callsTo('plugin:http|fetch_cancel_body')).toEqual([]);
  });

  it.each([
    [404, '"0.2.0"', 'HTTP error: 404'],
    [500, '', 'HTTP error: 500'],
  ])('fails on status %i and releases the unread body', async (status, body, message) => {
    const fake = serve(status, body);
    await expect(checkLatestVersion()).rejects.toThrow(message);
    expect(fake.callsTo('plugin:http|fetch_cancel_body').map((call) => call.args)).toEqual([{ rid: 8 }]);
    expect(fake.callsTo('plugin:http|fetch_read_body')).toEqual([]);
  });

  it('fails on a body that is not JSON', async () => {
    serve(200, '<html>');
    await expect(checkLatestVersion()).rejects.toThrow(SyntaxError);
  });

  it.each([
    ['0.2.0', '0.2.0'],
    [1.5, '1.5'],
    [{ version: '0.3.1' }, '0.3.1'],
  ])('shows %j as %s', (reply, text) => {
    expect(versionText(reply)).toBe(text);
  });
});
