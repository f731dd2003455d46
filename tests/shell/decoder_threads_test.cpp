// libav's decoders in the web process's media pipelines share the cores:
// the rule, and the hook on GStreamer's bins against the GStreamer and
// gst-libav installed here.
#include <dlfcn.h>
#include <glib-object.h>

#include <thread>

#include <gtest/gtest.h>

#include "shell/web_process/decoder_threads.h"

namespace vm::test {
namespace {

TEST(DecoderThreads, SharesTheCoresAmongTheRunningDecoders) {
  struct Case {
    int cores, running, threads;
  };
  for (const auto [cores, running, threads] : {Case{8, 1, 8}, Case{8, 2, 4}, Case{8, 3, 2}, Case{8, 8, 1},
                                               Case{8, 20, 1}, Case{1, 1, 1}, Case{8, 0, 8}, Case{0, 1, 1}}) {
    EXPECT_EQ(shell::decoder_threads(cores, running), threads) << cores << " cores, " << running << " running";
  }
}

TEST(DecoderThreads, DecodersAddedToABinGetTheirShare) {
  // Global, as in the web process, where WebKit links GStreamer.
  void* gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(gstreamer, nullptr) << dlerror();
  using Make = GObject* (*)(const char*, const char*);
  using NewBin = GObject* (*)(const char*);
  using Add = gboolean (*)(GObject*, GObject*);
  using Remove = gboolean (*)(GObject*, GObject*);
  const auto make = reinterpret_cast<Make>(dlsym(gstreamer, "gst_element_factory_make"));
  const auto new_bin = reinterpret_cast<NewBin>(dlsym(gstreamer, "gst_bin_new"));
  const auto add = reinterpret_cast<Add>(dlsym(gstreamer, "gst_bin_add"));
  const auto remove = reinterpret_cast<Remove>(dlsym(gstreamer, "gst_bin_remove"));
  ASSERT_TRUE(make && new_bin && add && remove);

  shell::share_decoder_threads();
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const auto threads = [](GObject* element) {
    int value = -1;
    g_object_get(element, "max-threads", &value, nullptr);
    return value;
  };

  GObject* bin = new_bin("pipeline");
  GObject* first = make("avdec_h264", nullptr);
  ASSERT_NE(first, nullptr) << "gst-libav is not installed";
  EXPECT_EQ(threads(first), 0);  // libav's own choice until it is added
  ASSERT_TRUE(add(bin, first));
  EXPECT_EQ(threads(first), cores);
  GObject* second = make("avdec_h264", nullptr);
  ASSERT_TRUE(add(bin, second));
  EXPECT_EQ(threads(second), shell::decoder_threads(cores, 2));

  // Taken out and added again: still counted once.
  g_object_ref(second);
  ASSERT_TRUE(remove(bin, second));
  ASSERT_TRUE(add(bin, second));
  g_object_unref(second);
  EXPECT_EQ(threads(second), shell::decoder_threads(cores, 2));

  // A finalised decoder no longer counts.
  g_object_unref(bin);
  GObject* later = make("avdec_h264", nullptr);
  GObject* other = new_bin("other");
  ASSERT_TRUE(add(other, later));
  EXPECT_EQ(threads(later), cores);

  // Other elements are left as they are.
  GObject* queue = make("queue", nullptr);
  ASSERT_TRUE(add(other, queue));
  g_object_unref(other);
}

}  // namespace
}  // namespace vm::test
