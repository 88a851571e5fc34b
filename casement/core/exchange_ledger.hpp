#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

// Books of what the runtime receives from its web views and of the answers it hands back, kept
// only when a soak or a test asks for them: every request and message should get exactly one.
namespace casement {

// What the runtime receives: a request to the bridge's scheme, a script message to the bridge,
// a request for a built-in file.
enum class Exchange { bridge_request, bridge_message, file };

struct ExchangeCounts {
  std::uint64_t received = 0;
  // Requests answered once, and answers given to a request already answered.
  std::uint64_t answered = 0;
  std::uint64_t answered_again = 0;
  // Received and not answered yet.
  std::uint64_t waiting = 0;
};

// Any thread.
class ExchangeLedger : public std::enable_shared_from_this<ExchangeLedger> {
 public:
  // Enters a request of `kind` and returns `respond` with each of its calls entered before it
  // goes on. The answer keeps the books alive however long it takes.
  template <typename Respond>
  Respond track(Exchange kind, Respond respond) {
    return [books = shared_from_this(), kind, id = open(kind),
            respond = std::move(respond)](auto answer) mutable {
      books->close(kind, id);
      respond(std::move(answer));
    };
  }

  ExchangeCounts counts(Exchange kind) const;

 private:
  std::uint64_t open(Exchange kind);
  void close(Exchange kind, std::uint64_t id);

  struct Book {
    ExchangeCounts counts;
    // Only what is waiting is kept, so the books stay as large as the calls in flight.
    std::unordered_set<std::uint64_t> waiting;
  };
  mutable std::mutex m_mutex;
  std::array<Book, 3> m_books;
  std::uint64_t m_next = 0;
};

}  // namespace casement
