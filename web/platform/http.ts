// HTTP requests ("plugin:http|…"), admitted only for the addresses the
// capability set allows.
import { base64ToBytes } from './base64';
import { invoke } from './bridge';

export interface HttpResponseHead {
  status: number;
  url: string;
  headers: [string, string][];
  rid: number;
}

export interface HttpCommands {
  'plugin:http|fetch': {
    args: { method: string; url: string; headers: [string, string][] };
    answer: number;
  };
  'plugin:http|fetch_send': { args: { rid: number }; answer: HttpResponseHead };
  /** The whole body, base64. */
  'plugin:http|fetch_read_body': { args: { rid: number }; answer: string };
  'plugin:http|fetch_cancel_body': { args: { rid: number }; answer: null };
}

export interface HttpResponse {
  status: number;
  url: string;
  headers: [string, string][];
  /** Reads the whole body as UTF-8 text; the body is released either way. */
  text(): Promise<string>;
  /** Releases the body unread; never fails. */
  release(): Promise<void>;
}

/** A GET request. Rejects with the native error text when the request is refused or fails. */
export async function httpGet(url: string, headers: Record<string, string> = {}): Promise<HttpResponse> {
  const rid = await invoke('plugin:http|fetch', { method: 'GET', url, headers: Object.entries(headers) });
  const head = await invoke('plugin:http|fetch_send', { rid });
  const release = async () => {
    await invoke('plugin:http|fetch_cancel_body', { rid: head.rid }).catch(() => undefined);
  };
  return {
    status: head.status,
    url: head.url,
    headers: head.headers,
    async text() {
      try {
        const body = await invoke('plugin:http|fetch_read_body', { rid: head.rid });
        return new TextDecoder().decode(base64ToBytes(body));
      } catch (error) {
        await release();
        throw error;
      }
    },
    release,
  };
}
