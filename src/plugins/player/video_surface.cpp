/*
 * Wraps a GtkGLArea as libmpv's OpenGL render target. A shared State ties the area's realize,
 * unrealize and render signals to creating, freeing and using the mpv render context. A separate
 * UpdateRelay, held through shared pointers, carries libmpv's update callback from its thread to a
 * queued render on the main loop. The render context exists only while the area is realized; the
 * destructor frees it if the area is still realized, then drops the surface's reference to the
 * area.
 */
#include "plugins/player/video_surface.h"

#include <atomic>
#include <cstdio>

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <mpv/render_gl.h>

#include "plugins/player/gl_proc_address.h"

namespace vm::player {

namespace {

// Carries libmpv's update callback (on one of its threads) to one redraw on
// the main loop. Several updates before the redraw collapse into one.
struct UpdateRelay {
  // The relay's own reference keeps the area valid while an idle redraw is still queued after the
  // surface is gone.
  GtkWidget* area = nullptr;  // strong reference
  // Set by the first update after a redraw; later updates find it set and queue nothing more.
  std::atomic<bool> pending{false};
  ~UpdateRelay() { g_object_unref(area); }
};

}  // namespace

struct VideoSurface::State {
  GtkWidget* area = nullptr;  // strong reference
  mpv_handle* player = nullptr;
  mpv_render_context* render = nullptr;
  bool has_frames = false;
  std::shared_ptr<UpdateRelay> relay;
  std::function<void(unsigned framebuffer)> frame_observer;

  void create_render_context();
  void free_render_context();
  void draw();
};

namespace {

gboolean redraw_on_main(gpointer data) {
  // data is a heap copy of the relay pointer owned by the idle source and freed by
  // delete_relay_ref.
  auto& relay = **static_cast<std::shared_ptr<UpdateRelay>*>(data);
  // Cleared before queueing, so an update that arrives during this redraw schedules the next one.
  relay.pending.store(false);
  gtk_gl_area_queue_render(GTK_GL_AREA(relay.area));
  return G_SOURCE_REMOVE;
}

void delete_relay_ref(gpointer data) { delete static_cast<std::shared_ptr<UpdateRelay>*>(data); }

void on_update(void* data) {
  auto* relay_ref = static_cast<std::shared_ptr<UpdateRelay>*>(data);
  // exchange returns the old value: only the caller that turns false into true adds an idle
  // source.
  if ((*relay_ref)->pending.exchange(true)) return;
  // Each idle source holds its own shared pointer, so the relay lives until the source has run or
  // been removed.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, &redraw_on_main, new std::shared_ptr<UpdateRelay>(*relay_ref),
                  &delete_relay_ref);
}

void on_realize(GtkWidget*, gpointer data) { static_cast<VideoSurface::State*>(data)->create_render_context(); }

void on_unrealize(GtkWidget*, gpointer data) { static_cast<VideoSurface::State*>(data)->free_render_context(); }

gboolean on_render(GtkGLArea*, GdkGLContext*, gpointer data) {
  static_cast<VideoSurface::State*>(data)->draw();
  return TRUE;
}

// The callback context handed to libmpv: a pointer to the surface's own
// reference of the relay, alive for as long as the render context.
std::shared_ptr<UpdateRelay>* relay_slot(VideoSurface::State& state) { return &state.relay; }

}  // namespace

void VideoSurface::State::create_render_context() {
  // Called from both the realize handler and the constructor; a second call, or a surface without
  // a player, does nothing.
  if (render != nullptr || player == nullptr) return;
  GtkGLArea* gl_area = GTK_GL_AREA(area);
  gtk_gl_area_make_current(gl_area);
  // On failure render stays null, so draw just clears the area and rendering() reports false.
  if (GError* error = gtk_gl_area_get_error(gl_area)) {
    std::fprintf(stderr, "player: no OpenGL for the video: %s\n", error->message);
    return;
  }
  mpv_opengl_init_params gl_init{};
  gl_init.get_proc_address = gl_proc_lookup_for(gtk_widget_get_display(area));
  gl_init.get_proc_address_ctx = nullptr;
  char api[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, api},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl_init},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  // The params list ends with MPV_RENDER_PARAM_INVALID, which marks its end for libmpv.
  const int code = mpv_render_context_create(&render, player, params);
  if (code < 0) {
    std::fprintf(stderr, "player: could not create the video renderer: %s\n", mpv_error_string(code));
    render = nullptr;
    return;
  }
  // Registered only after the context exists, so update callbacks never arrive for a half-made
  // context.
  mpv_render_context_set_update_callback(render, &on_update, relay_slot(*this));
}

void VideoSurface::State::free_render_context() {
  if (render == nullptr) return;
  // The area's GL context must be current while libmpv releases its GL objects.
  gtk_gl_area_make_current(GTK_GL_AREA(area));
  mpv_render_context_set_update_callback(render, nullptr, nullptr);
  mpv_render_context_free(render);
  render = nullptr;
  // Reset so that a later context shows black again until its own first frame.
  has_frames = false;
}

void VideoSurface::State::draw() {
  if (render == nullptr) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // GtkGLArea draws into its own framebuffer, not framebuffer 0.
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  const int scale = gtk_widget_get_scale_factor(area);
  mpv_opengl_fbo target{};
  target.fbo = framebuffer;
  // The target is in device pixels: a 640×360 area at scale 2 gives a 1280×720 framebuffer.
  target.w = gtk_widget_get_width(area) * scale;
  target.h = gtk_widget_get_height(area) * scale;
  target.internal_format = 0;
  int flip_y = 1;
  int block_for_target_time = 0;  // never hold the main loop for a frame's display time
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target},
      {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
      {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block_for_target_time},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  // The update result says whether a new frame is ready; once one is seen, has_frames stays true
  // until the context is freed.
  if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) has_frames = true;
  // Until libmpv has a picture to draw, the area is black rather than
  // whatever the new framebuffer held.
  if (!has_frames) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  mpv_render_context_render(render, params);
  // The observer runs right after rendering, while the area's context is still current.
  if (frame_observer) frame_observer(static_cast<unsigned>(framebuffer));
}

VideoSurface::VideoSurface(mpv_handle* player) : state_(std::make_shared<State>()) {
  GtkWidget* area = gtk_gl_area_new();
  // Sinking takes over the floating reference, so the surface owns the area whether or not a slot
  // ever holds it.
  state_->area = GTK_WIDGET(g_object_ref_sink(area));
  state_->player = player;
  state_->relay = std::make_shared<UpdateRelay>();
  // A second reference for the relay, released when the last relay pointer goes.
  state_->relay->area = GTK_WIDGET(g_object_ref(area));
  // With auto render off, frames are drawn when the update relay queues a render.
  gtk_gl_area_set_auto_render(GTK_GL_AREA(area), FALSE);
  gtk_gl_area_set_has_depth_buffer(GTK_GL_AREA(area), FALSE);
  gtk_gl_area_set_has_stencil_buffer(GTK_GL_AREA(area), FALSE);
  gtk_widget_set_hexpand(area, TRUE);
  gtk_widget_set_vexpand(area, TRUE);
  // The page above takes every click and key; the video never does.
  gtk_widget_set_can_target(area, FALSE);
  gtk_widget_set_focusable(area, FALSE);
  // Connected after the default handler, so the area's own realize has made its GL context before
  // the render context is created.
  g_signal_connect_after(area, "realize", G_CALLBACK(on_realize), state_.get());
  g_signal_connect(area, "unrealize", G_CALLBACK(on_unrealize), state_.get());
  g_signal_connect(area, "render", G_CALLBACK(on_render), state_.get());
  // Covers an area that is already realized, for which realize will not fire again.
  if (gtk_widget_get_realized(area)) state_->create_render_context();
}

VideoSurface::~VideoSurface() {
  if (gtk_widget_get_realized(state_->area)) state_->free_render_context();
  // The handlers carry a raw State pointer and the area can outlive the surface through the
  // relay's reference, so they are disconnected here.
  g_signal_handlers_disconnect_by_data(state_->area, state_.get());
  g_object_unref(state_->area);
}

GtkWidget* VideoSurface::widget() const { return state_->area; }

bool VideoSurface::rendering() const { return state_->render != nullptr; }

void VideoSurface::on_frame(std::function<void(unsigned framebuffer)> observer) {
  state_->frame_observer = std::move(observer);
}

}  // namespace vm::player
