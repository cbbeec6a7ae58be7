// The caller's line over file descriptors: what every kind of line shares
// (the output queue, batched sending, reading one byte at a time), and the
// kinds themselves: an inherited socket (which can also look at a block of
// what waits and take it), an inherited terminal or a serial device, an
// inherited pipe.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/line/uucp_lock.h"

// A line on a read descriptor and a write descriptor (the same one for a
// socket or a terminal handle; 0 and 1 for /H0). No kind ever sets
// O_NONBLOCK on a descriptor it did not open: waits use poll(), and reads
// take only what FIONREAD says is waiting (on a socket, with MSG_DONTWAIT).
class DescriptorLine : public CallerLine {
 public:
  DescriptorLine(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
  ~DescriptorLine() override = default;

  void Write(std::string_view bytes) override { queue_.append(bytes); }
  bool DataReady() override;
  // One byte per read, so type-ahead the door does not take stays in the
  // kernel for the BBS.
  bool ReadByte(std::uint8_t& byte) override;
  // Sends the whole queue with as few writes as the line takes. Waits for
  // room with poll() as long as the far end is there and takes bytes; a far
  // end that has gone, or that takes no byte for kStallLimitMs, drops the
  // rest and counts as gone from then on. Once SIGHUP or SIGTERM has come it
  // sends only what the line takes at once and drops the rest.
  void Flush() override;
  void Purge() override { queue_.clear(); }
  int PollFd() const override { return readFd_; }
  // Due at once when a send found the caller gone (a far end that only
  // stopped receiving wakes no wait on the read side).
  int DueInMs() const override { return gone_ ? 0 : -1; }
  // True when the caller's bytes come from a socket (for /H0, when standard
  // input is one, whatever standard output is).
  bool IsSocketLine() const override;

  int readFd() const { return readFd_; }
  int writeFd() const { return writeFd_; }
  // Bytes queued and not yet sent.
  std::size_t Queued() const { return queue_.size(); }

  // A caller who takes no byte for this long is taken as gone (ms).
  static constexpr int kStallLimitMs = 60000;
  void SetStallLimitMs(int ms) { stallLimitMs_ = ms; }

 protected:
  // Hands some of `bytes` to the line without waiting for long: the count
  // taken, 0 when the line has no room now, -1 when the far end has gone.
  virtual long WriteSome(std::string_view bytes) = 0;
  // True while the far end is connected (polled, never waits).
  virtual bool FarEndAlive() = 0;
  // Closes the descriptors in this process only. Descriptors 0-2 are pointed
  // at /dev/null instead, so that no later open takes their numbers.
  void CloseDescriptors();

  int readFd_;
  int writeFd_;
  bool gone_ = false;  // the far end has gone, or the call was dropped
  int stallLimitMs_ = kStallLimitMs;
  std::string queue_;
};

// Descriptor-level helpers shared by the kinds.
bool DescriptorOpen(int fd);
bool IsSocket(int fd);
// Polls `fd` once without waiting; the revents, or POLLNVAL when poll fails.
short PollNow(int fd, short events);

// An inherited connected socket. Never changes the socket's flags: reads
// and sends use MSG_DONTWAIT, sends MSG_NOSIGNAL. DropCall shuts it down
// both ways, so the far end sees the call end.
class SocketLine : public DescriptorLine {
 public:
  SocketLine(int readFd, int writeFd) : DescriptorLine(readFd, writeFd) {}
  bool Init(std::uint32_t rate) override;  // the rate means nothing here
  void Deinit() override;
  // Present until the far end has closed and every byte it sent is read.
  bool CarrierPresent() override;
  void DropCall() override;
  bool PeekByte(std::uint8_t& byte) override;  // MSG_PEEK
  bool IsSocketLine() const override { return readFd_ >= 0; }
  // One recv(MSG_PEEK) of up to `size` bytes.
  long PeekBytes(std::uint8_t* bytes, std::size_t size) override;
  // recv() until `size` bytes have come or none waits.
  std::size_t ReadBytes(std::uint8_t* bytes, std::size_t size) override;

 protected:
  long WriteSome(std::string_view bytes) override;
  bool FarEndAlive() override { return CarrierPresent(); }
};

// A terminal: an inherited terminal handle (the BBS's pseudo-terminal or a
// serial device it opened), or the serial device at `devicePath`, opened
// here. Init sets raw 8N1 at the rate of LineRateFor and saves the settings;
// Deinit puts them back exactly (a device opened here also gets HUPCL
// cleared, so that closing it keeps the call up). Flow control stays as the
// BBS (or whoever last had the port) left it; a device opened here is given
// RTS/CTS when `rtsCts`. A device opened here is taken by its UUCP lock
// file first (uucp_lock.h): one that another program holds is left alone.
class TerminalLine : public DescriptorLine {
 public:
  // An inherited terminal.
  TerminalLine(int readFd, int writeFd);
  // The serial device at `devicePath`, opened by Init, with RTS/CTS flow
  // control when `rtsCts`.
  explicit TerminalLine(std::string devicePath, bool rtsCts = false);
  ~TerminalLine() override;

  bool Init(std::uint32_t rate) override;
  void Deinit() override;
  // Carrier detect where the device reports modem lines; otherwise present
  // until the far end hangs up.
  bool CarrierPresent() override;
  // A device with modem lines may ignore them (CLOCAL, as one opened here
  // does), and then the kernel reports no loss of carrier through poll():
  // carrier detect is asked for once a second.
  int DueInMs() const override {
    return gone_ ? 0 : hasModemLines_ ? kCarrierCheckMs : DescriptorLine::DueInMs();
  }
  static constexpr int kCarrierCheckMs = 1000;
  // DTR low where there are modem lines. A pseudo-terminal has none: the
  // door then treats the call as ended (carrier gone, output dropped).
  void DropCall() override;
  // Also throws away the terminal's own output queue.
  void Purge() override;
  // True when the descriptor reports modem lines (a real serial port).
  bool HasModemLines() const { return hasModemLines_; }
  std::string Problem() const override { return problem_; }

  // The longest wait at the end for the other side to read what the door
  // wrote (ms), and how long it must have read nothing to count as done.
  static constexpr int kReaderWaitMs = 500;
  static constexpr int kReaderQuietMs = 100;

 protected:
  long WriteSome(std::string_view bytes) override;
  bool FarEndAlive() override { return CarrierPresent(); }

 private:
  std::string devicePath_;  // empty for an inherited terminal
  bool rtsCts_ = false;     // RTS/CTS on the device opened here
  PortLock lock_;           // the device's lock file, while the door holds it
  std::string problem_;     // for Problem()
  bool opened_ = false;     // Init succeeded and Deinit has not run
  bool hasModemLines_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;  // the settings before Init

  // On the controlling terminal of a session made for the door's run (the
  // BBS's pseudo-terminal, which it pumps to the caller and may stop reading
  // as soon as the door has ended), waits for the other side to take what
  // the door wrote; see line_tty.cc.
  void WaitForReader();
};

// An inherited pipe (or any other descriptor that is neither a socket nor a
// terminal). Present until the writer closes its end (and what it wrote has
// been read) or the reader closes the other.
class PipeLine : public DescriptorLine {
 public:
  PipeLine(int readFd, int writeFd) : DescriptorLine(readFd, writeFd) {}
  bool Init(std::uint32_t rate) override;
  void Deinit() override;
  bool CarrierPresent() override;
  // A pipe cannot be hung up: the door treats the call as ended.
  void DropCall() override;

 protected:
  long WriteSome(std::string_view bytes) override;
  bool FarEndAlive() override { return CarrierPresent(); }
};

// The line for an inherited handle: chosen by what `readFd` is (socket,
// terminal, anything else as a pipe).
std::unique_ptr<DescriptorLine> MakeHandleLine(int readFd, int writeFd);
