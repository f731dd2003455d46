// HTTP requests ("plugin:http|…"), admitted only for the addresses the
// capability set allows.
import { invokePlugin } from './bridge';
import { base64ToBytes } from './base64';

const http = <T>(operation: string, args: Record<string, unknown>) =>
  invokePlugin<T>('http', operation, args);

export interface HttpResponse {
  status: number;
  url: string;
  headers: [string, string][];
  text(): Promise<string>;
}

/** A GET request. Rejects with the native error text when the request is refused or fails. */
export async function httpGet(url: string, headers: Record<string, string> = {}): Promise<HttpResponse> {
  const rid = await http<number>('fetch', { method: 'GET', url, headers: Object.entries(headers) });
  const head = await http<{ status: number; url: string; headers: [string, string][]; rid: number }>(
    'fetch_send',
    {
      rid,
    },
  );
  return {
    status: head.status,
    url: head.url,
    headers: head.headers,
    async text() {
      try {
        const body = await http<string>('fetch_read_body', { rid: head.rid });
        return new TextDecoder().decode(base64ToBytes(body));
      } catch (error) {
        await http<null>('fetch_cancel_body', { rid: head.rid }).catch(() => undefined);
        throw error;
      }
    },
  };
}
