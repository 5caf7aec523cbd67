#pragma once
// An SDK event: handlers subscribed with +=, called in subscription order by the network, on the
// network's thread. Subscribing and emitting may happen on different threads.
#include <functional>
#include <mutex>
#include <vector>

namespace mf::sdk {

template <class... A>
class Signal {
 public:
  using Handler = std::function<void(A...)>;

  // Subscribes h; there is no way to remove one handler, only clear() them all.
  Signal& operator+=(Handler h) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(h));
    return *this;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
  }
  // A handler may subscribe further handlers; they run from the next emit on.
  void operator()(A... args) const {
    std::vector<Handler> copy;
    {
      std::lock_guard lock(mutex_);
      copy = handlers_;
    }
    for (const auto& h : copy) h(args...);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

}  // namespace mf::sdk
