// PString: a text of at most 255 bytes, the one text type of the door.
// Bytes, not characters: code page 437 bytes pass through unchanged. Every
// operation that would make a text longer than 255 bytes cuts it at 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class PString {
 public:
  static constexpr std::size_t kMaxLength = 255;

  PString() = default;
  // Copies carry the text's bytes only: the rest of the buffer is never read.
  PString(const PString& other) : length_(other.length_) {
    std::memcpy(bytes_, other.bytes_, length_);
  }
  PString& operator=(const PString& other) {
    length_ = other.length_;
    std::memmove(bytes_, other.bytes_, length_);
    return *this;
  }
  // Takes the first 255 bytes of `text`.
  PString(std::string_view text) { Assign(text); }                // NOLINT: implicit by design
  PString(const char* text) : PString(std::string_view(text)) {}  // NOLINT
  PString(const std::string& text) : PString(std::string_view(text)) {}  // NOLINT
  // One byte as a text of length 1.
  static PString OfChar(char c) { return PString(std::string_view(&c, 1)); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {bytes_, length_}; }
  std::string str() const { return std::string(view()); }
  const char* data() const { return bytes_; }

  // 0-based byte access; `i` must be below size().
  char operator[](std::size_t i) const { return bytes_[i]; }
  char& operator[](std::size_t i) { return bytes_[i]; }
  char back() const { return bytes_[length_ - 1]; }

  // Appends as much of `text` as fits; the rest is dropped.
  PString& operator+=(std::string_view text) {
    std::size_t room = kMaxLength - length_;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(bytes_ + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  PString& operator+=(const PString& text) { return *this += text.view(); }
  PString& operator+=(const char* text) { return *this += std::string_view(text); }
  PString& operator+=(const std::string& text) { return *this += std::string_view(text); }
  PString& operator+=(char c) {
    if (length_ < kMaxLength) bytes_[length_++] = c;
    return *this;
  }

  // Keeps the first `n` bytes (no-op when n >= size()).
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  void PopBack() {
    if (length_ > 0) --length_;
  }
  // Removes the first `n` bytes (all when n >= size()).
  void EraseFront(std::size_t n) {
    if (n >= length_) {
      length_ = 0;
      return;
    }
    std::memmove(bytes_, bytes_ + n, length_ - n);
    length_ = static_cast<std::uint8_t>(length_ - n);
  }
  // 0-based position of the first `c`, or npos.
  std::size_t Find(char c) const { return view().find(c); }

  friend PString operator+(PString a, std::string_view b) { return a += b; }
  friend PString operator+(PString a, const PString& b) { return a += b.view(); }
  friend PString operator+(PString a, const char* b) { return a += std::string_view(b); }
  friend PString operator+(PString a, const std::string& b) { return a += std::string_view(b); }
  friend PString operator+(PString a, char b) { return a += b; }
  friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PString& a, const char* b) { return a.view() == b; }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < kMaxLength ? text.size() : kMaxLength);
    std::memcpy(bytes_, text.data(), length_);
  }

  // Only the first length_ bytes are ever set or read; the rest of the
  // buffer is left as it is, so a text costs what it holds, not 255 bytes.
  std::uint8_t length_ = 0;
  char bytes_[kMaxLength];
};
