// A long list of records kept in one block of bytes. A tenant's threads, teams or
// sources can number tens of thousands, and as separate records each text costs a
// 32-byte string and a heap block of its own; packed, a record costs its texts'
// bytes, a length byte each and a 4-byte offset. A record is unpacked when read,
// which the screens do only for the rows they draw.
//
// A record type takes part by offering visitFields(record, f), which calls f on
// each member: a std::string, a std::vector<std::string>, or a trivially
// copyable value.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text/clean.hpp"

namespace ui {

template <class Record>
class Packed {
 public:
  Packed() = default;
  Packed(std::initializer_list<Record> records) {
    for (const Record& r : records) push_back(r);
  }

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }

  void reserve(std::size_t records) { starts_.reserve(records); }
  void clear() {
    bytes_.clear();
    starts_.clear();
  }
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
  }

  void push_back(const Record& r) {
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    visitFields(r, [&](const auto& field) { put(field); });
  }

  // A copy: the list holds no Record to refer to. Const, so that assigning to a
  // member of it fails to compile instead of changing nothing.
  const Record operator[](std::size_t i) const {
    Record r;
    const char* p = bytes_.data() + starts_[i];
    visitFields(r, [&p](auto& field) { take(p, field); });
    return r;
  }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const Record;

    const_iterator() = default;
    const_iterator(const Packed* list, std::size_t i) : list_(list), i_(i) {}
    const Record operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const Packed* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  // Lengths below 128 take one byte, longer ones a byte per further 7 bits.
  void putLength(std::size_t n) {
    for (; n >= 0x80; n >>= 7) bytes_ += static_cast<char>(0x80 | (n & 0x7F));
    bytes_ += static_cast<char>(n);
  }
  static std::size_t takeLength(const char*& p) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(*p++);
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      if (b < 0x80) return n;
    }
  }

  void put(const std::string& s) {
    putLength(s.size());
    bytes_ += s;
  }
  void put(const std::vector<std::string>& texts) {
    putLength(texts.size());
    for (const std::string& s : texts) put(s);
  }
  // A text that was clean when packed is clean when taken out.
  void put(const text::Line& s) { put(s.str()); }
  void put(const std::vector<text::Line>& texts) {
    putLength(texts.size());
    for (const text::Line& s : texts) put(s);
  }
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }

  static void take(const char*& p, std::string& s) {
    const std::size_t n = takeLength(p);
    s.assign(p, n);
    p += n;
  }
  static void take(const char*& p, std::vector<std::string>& texts) {
    texts.resize(takeLength(p));
    for (std::string& s : texts) take(p, s);
  }
  static void take(const char*& p, text::Line& s) {
    std::string words;
    take(p, words);
    s = text::Line::Own(std::move(words));
  }
  static void take(const char*& p, std::vector<text::Line>& texts) {
    texts.resize(takeLength(p));
    for (text::Line& s : texts) take(p, s);
  }
  template <class T>
  static void take(const char*& p, T& value) {
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
  }

  std::string bytes_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace ui
