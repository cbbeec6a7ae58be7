#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/line/line_fd.h"
#include "tests/fakes/fd_helpers.h"

namespace {

// Two pipes: the caller writes keys into `toDoor` and reads `fromDoor`.
struct Pipes {
  Pipes() {
    if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) toDoor[0] = -1;
  }
  ~Pipes() {
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]})
      if (fd >= 0) close(fd);
  }
  int toDoor[2] = {-1, -1};
  int fromDoor[2] = {-1, -1};
};

}  // namespace

TEST(PipeLine, BytesBothWaysAndCarrierUntilWriterCloses) {
  Pipes p;
  auto line = MakeHandleLine(dup(p.toDoor[0]), dup(p.fromDoor[1]));
  ASSERT_NE(nullptr, dynamic_cast<PipeLine*>(line.get()));
  ASSERT_TRUE(line->Init(0));
  line->Write("out\r\n");
  line->Flush();
  EXPECT_EQ("out\r\n", ReadBytes(p.fromDoor[0], 5));

  WriteAll(p.toDoor[1], "k");
  close(p.toDoor[1]);
  p.toDoor[1] = -1;
  EXPECT_TRUE(line->CarrierPresent());  // the key is still there
  std::uint8_t byte = 0;
  ASSERT_TRUE(line->ReadByte(byte));
  EXPECT_EQ('k', byte);
  EXPECT_FALSE(line->CarrierPresent());
  line->Deinit();
}

TEST(PipeLine, SendToGoneReaderIsDroppedQuietly) {
  Pipes p;
  int flagsBefore = fcntl(p.fromDoor[1], F_GETFL);
  auto line = MakeHandleLine(dup(p.toDoor[0]), dup(p.fromDoor[1]));
  ASSERT_TRUE(line->Init(0));
  close(p.fromDoor[0]);
  p.fromDoor[0] = -1;
  EXPECT_FALSE(line->CarrierPresent());
  // SIGPIPE is not ignored in this process: a write that raised it would
  // end the test.
  line->Write("lost");
  line->Flush();
  EXPECT_EQ(0u, line->Queued());
  line->Deinit();
  EXPECT_EQ(flagsBefore, fcntl(p.fromDoor[1], F_GETFL));
}
