#include "base.hpp"

namespace abit {
namespace {

// Packed layout: the integers (2 bytes each), then each text as a 4-byte length and its bytes.
struct Writer {
  char* p;
  void int16(std::int16_t v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
  }
  void text(const std::string& s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    std::memcpy(p, &n, sizeof n);
    p += sizeof n;
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
};

struct Reader {
  const char* p;
  std::int16_t int16() {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  void text(std::string& out) {
    std::uint32_t n;
    std::memcpy(&n, p, sizeof n);
    p += sizeof n;
    out.assign(p, n);
    p += n;
  }
};

std::size_t name_size(const FullName& n) {
  return 3 * sizeof(std::uint32_t) + n.surname.size() + n.first_name.size() +
         n.patronymic.size();
}

void pack_name(Writer& w, const FullName& n) {
  w.text(n.surname);
  w.text(n.first_name);
  w.text(n.patronymic);
}

void unpack_name(Reader& r, FullName& n) {
  r.text(n.surname);
  r.text(n.first_name);
  r.text(n.patronymic);
}

}  // namespace

std::size_t RecordCodec<ApplicantRecord>::packed_size(const ApplicantRecord& r) {
  return 5 * sizeof(std::int16_t) + name_size(r.full_name) + sizeof(std::uint32_t) +
         r.sex.size();
}

void RecordCodec<ApplicantRecord>::pack(const ApplicantRecord& r, char* out) {
  Writer w{out};
  w.int16(r.number);
  w.int16(r.sheet_number);
  w.int16(r.marks.mark1);
  w.int16(r.marks.mark2);
  w.int16(r.marks.mark3);
  pack_name(w, r.full_name);
  w.text(r.sex);
}

void RecordCodec<ApplicantRecord>::unpack(const char* in, ApplicantRecord& r) {
  Reader rd{in};
  r.number = rd.int16();
  r.sheet_number = rd.int16();
  r.marks.mark1 = rd.int16();
  r.marks.mark2 = rd.int16();
  r.marks.mark3 = rd.int16();
  unpack_name(rd, r.full_name);
  rd.text(r.sex);
}

std::size_t RecordCodec<StudentRecord>::packed_size(const StudentRecord& r) {
  return 3 * sizeof(std::int16_t) + name_size(r.full_name);
}

void RecordCodec<StudentRecord>::pack(const StudentRecord& r, char* out) {
  Writer w{out};
  w.int16(r.number);
  w.int16(r.sheet_number);
  w.int16(r.total);
  pack_name(w, r.full_name);
}

void RecordCodec<StudentRecord>::unpack(const char* in, StudentRecord& r) {
  Reader rd{in};
  r.number = rd.int16();
  r.sheet_number = rd.int16();
  r.total = rd.int16();
  unpack_name(rd, r.full_name);
}

// The applicant queries' way to the base's private walk and unlink.
class BaseAccess {
 public:
  template <class Pred>
  static std::optional<FoundApplicant> find_first(const ApplicantBase& base, Pred&& pred,
                                                  const std::optional<ApplicantPlace>& after) {
    return base.find_first(std::forward<Pred>(pred), after);
  }
  static void remove_at(ApplicantBase& base, const ApplicantPlace& place) {
    base.remove_at(place);
  }
};

std::optional<FoundApplicant> find_applicant_by_number(const ApplicantBase& base,
                                                       std::int16_t number,
                                                       const std::optional<ApplicantPlace>& after) {
  return BaseAccess::find_first(
      base, [&](const ApplicantRecord& r) { return r.number == number; }, after);
}

std::optional<FoundApplicant> find_applicant_by_surname(const ApplicantBase& base,
                                                        std::string_view surname,
                                                        const std::optional<ApplicantPlace>& after) {
  return BaseAccess::find_first(
      base, [&](const ApplicantRecord& r) { return r.full_name.surname == surname; }, after);
}

void base_remove(ApplicantBase& base, const ApplicantPlace& place) {
  BaseAccess::remove_at(base, place);
}

bool base_remove(ApplicantBase& base, const ApplicantRecord& record) {
  const auto found = BaseAccess::find_first(
      base, [&](const ApplicantRecord& r) { return r == record; }, std::nullopt);
  if (!found) return false;
  BaseAccess::remove_at(base, found->place);
  return true;
}

}  // namespace abit
