#include "core/exchange_ledger.hpp"

namespace casement {

ExchangeCounts ExchangeLedger::counts(Exchange kind) const {
  std::lock_guard lock(m_mutex);
  ExchangeCounts counts = m_books[static_cast<std::size_t>(kind)].counts;
  counts.waiting = m_books[static_cast<std::size_t>(kind)].waiting.size();
  return counts;
}

std::uint64_t ExchangeLedger::open(Exchange kind) {
  std::lock_guard lock(m_mutex);
  Book& book = m_books[static_cast<std::size_t>(kind)];
  ++book.counts.received;
  book.waiting.insert(++m_next);
  return m_next;
}

void ExchangeLedger::close(Exchange kind, std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  Book& book = m_books[static_cast<std::size_t>(kind)];
  // Numbers are given once, so one that is not waiting has had its answer.
  if (book.waiting.erase(id))
    ++book.counts.answered;
  else
    ++book.counts.answered_again;
}

}  // namespace casement
