/**
 * The page-side bridge the desktop shell injects as `window.__QUORVIL_BRIDGE__`
 * before any script of the page runs. The typed client in this folder wraps it;
 * nothing else in the interface touches it.
 */
export interface ChannelReference {
  __quorvil_channel__: number;
}

export interface BridgeChannel {
  readonly id: number;
  toJSON(): ChannelReference;
  close(): void;
}

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface QuorvilBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): BridgeChannel;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<number>;
  unlisten(id: number): Promise<void>;
}

declare global {
  interface Window {
    __QUORVIL_BRIDGE__?: QuorvilBridge;
  }
}
