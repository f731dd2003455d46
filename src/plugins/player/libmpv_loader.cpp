// libmpv is loaded when the first player starts, not when the program starts:
// linked directly it more than doubles the shared libraries the dynamic
// loader maps before main, which the window's first paint waits for.
//
// This file defines the libmpv functions the player uses; each forwards to the
// library's own function, looked up once. When the library cannot be loaded,
// mpv_create answers null (the player's start fails with a text) and the rest
// answer libmpv's "uninitialized" error.
#include <dlfcn.h>

#include <mpv/client.h>
#include <mpv/render.h>

#include <cstdio>
#include <mutex>

namespace {

struct Library {
  void* handle = nullptr;
};

Library& library() {
  static Library lib;
  static std::once_flag once;
  std::call_once(once, [] {
    lib.handle = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) std::fprintf(stderr, "velmarinth: cannot load libmpv: %s\n", ::dlerror());
  });
  return lib;
}

template <class Fn>
Fn resolve(const char* name) {
  void* handle = library().handle;
  return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

}  // namespace

// Each forwarder resolves its function once (thread-safe static), then calls it.
#define VM_MPV_FORWARD(ret, name, fallback, params, args) \
  extern "C" ret name params {                            \
    using Fn = ret(*) params;                             \
    static const Fn fn = resolve<Fn>(#name);              \
    if (fn == nullptr) return fallback;                   \
    return fn args;                                       \
  }

#define VM_MPV_FORWARD_VOID(name, params, args) \
  extern "C" void name params {                 \
    using Fn = void(*) params;                  \
    static const Fn fn = resolve<Fn>(#name);    \
    if (fn != nullptr) fn args;                 \
  }

VM_MPV_FORWARD(const char*, mpv_error_string, "libmpv is not available", (int error), (error))
VM_MPV_FORWARD_VOID(mpv_free, (void* data), (data))
VM_MPV_FORWARD(mpv_handle*, mpv_create, nullptr, (void), ())
VM_MPV_FORWARD(int, mpv_initialize, MPV_ERROR_UNINITIALIZED, (mpv_handle * ctx), (ctx))
VM_MPV_FORWARD_VOID(mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
VM_MPV_FORWARD(int, mpv_set_option_string, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data))
VM_MPV_FORWARD(int, mpv_command, MPV_ERROR_UNINITIALIZED, (mpv_handle * ctx, const char** args), (ctx, args))
VM_MPV_FORWARD(int, mpv_command_ret, MPV_ERROR_UNINITIALIZED, (mpv_handle * ctx, const char** args, mpv_node* result),
               (ctx, args, result))
VM_MPV_FORWARD(int, mpv_set_property, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * ctx, const char* name, mpv_format format, void* data), (ctx, name, format, data))
VM_MPV_FORWARD(int, mpv_set_property_string, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data))
VM_MPV_FORWARD(int, mpv_get_property, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * ctx, const char* name, mpv_format format, void* data), (ctx, name, format, data))
VM_MPV_FORWARD(int, mpv_observe_property, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),
               (mpv, reply_userdata, name, format))
VM_MPV_FORWARD(int, mpv_unobserve_property, MPV_ERROR_UNINITIALIZED,
               (mpv_handle * mpv, uint64_t registered_reply_userdata), (mpv, registered_reply_userdata))
VM_MPV_FORWARD(char*, mpv_get_property_string, nullptr, (mpv_handle * ctx, const char* name), (ctx, name))
VM_MPV_FORWARD(mpv_event*, mpv_wait_event, nullptr, (mpv_handle * ctx, double timeout), (ctx, timeout))
VM_MPV_FORWARD_VOID(mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d), (ctx, cb, d))
VM_MPV_FORWARD_VOID(mpv_free_node_contents, (mpv_node * node), (node))
VM_MPV_FORWARD(int, mpv_render_context_create, MPV_ERROR_UNINITIALIZED,
               (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params), (res, mpv, params))
VM_MPV_FORWARD_VOID(mpv_render_context_set_update_callback,
                    (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
                    (ctx, callback, callback_ctx))
VM_MPV_FORWARD(uint64_t, mpv_render_context_update, 0, (mpv_render_context * ctx), (ctx))
VM_MPV_FORWARD(int, mpv_render_context_render, MPV_ERROR_UNINITIALIZED,
               (mpv_render_context * ctx, mpv_render_param* params), (ctx, params))
VM_MPV_FORWARD_VOID(mpv_render_context_free, (mpv_render_context * ctx), (ctx))
