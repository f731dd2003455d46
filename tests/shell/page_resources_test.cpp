// Resources belong to the page that opened them and go with it.
#include <gtest/gtest.h>

#include "shell/host/host_services.h"

namespace {

using namespace vm::shell;

struct Probe final : Resource {
  explicit Probe(int& closed) : closed_(closed) {}
  ~Probe() override { ++closed_; }
  int& closed_;
};

TEST(PageResources, ResourcesArePerPageAndReleasedWithIt) {
  PageResources table;
  int closed = 0;
  const auto a = table.add(1, std::make_shared<Probe>(closed));
  const auto b = table.add(1, std::make_shared<Probe>(closed));
  const auto c = table.add(2, std::make_shared<Probe>(closed));
  EXPECT_NE(a, b);
  EXPECT_NE(table.get(1, a), nullptr);
  EXPECT_EQ(table.get(2, a), nullptr);  // another page's id
  EXPECT_FALSE(table.close(2, a));
  EXPECT_TRUE(table.close(1, a));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(table.close(1, a));  // closed twice
  table.release_page(1);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(table.get(1, b), nullptr);
  EXPECT_NE(table.get(2, c), nullptr);
  table.release_page(7);  // unknown page: nothing happens
}

}  // namespace
