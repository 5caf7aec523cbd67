#pragma once
// Delayed and repeating calls by operation name, and waiting routines. Heaps keyed on due time,
// so a frame with nothing due costs a few comparisons however much is pending.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/routine.h"

namespace mf {
class Component;
}

namespace mf::engine {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();

  void add_invoke(Component& owner, const OpDesc& op, double due, double rate);
  // Cancels the component's calls of `op`, or all of them when op is empty.
  void cancel_invokes(Component& owner, std::string_view op);
  bool has_invoke(const Component& owner, std::string_view op) const;

  // Runs the routine to its first wait, then keeps it until it ends or is stopped.
  void start_routine(Component& owner, std::string_view name, Routine::Handle h, double scaled_now,
                     double real_now);
  void stop_routines(Component& owner, std::string_view name);  // empty name: all
  bool routine_running(const Component& owner, std::string_view name) const;

  // Marks a frame boundary: routines parked on next_frame until now become due in this frame.
  void begin_frame();
  // Runs due calls, then the routines whose wait is over.
  void run_due(double scaled_now, double real_now);

  std::size_t pending_invokes() const { return live_invokes_; }
  std::size_t waiting_routines() const { return live_routines_; }
  void clear();

 private:
  struct InvokeRec {
    Component* owner = nullptr;
    const OpDesc* op = nullptr;
    double due = 0, rate = -1;
    uint32_t gen = 0;
    bool live = false;
  };
  struct RoutineRec {
    Component* owner = nullptr;
    std::string name;
    Routine::Handle h;
    uint32_t gen = 0;
    bool live = false;
    bool running = false;
  };
  struct Entry {
    double due;
    uint64_t seq;
    uint32_t id, gen;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due > b.due || (a.due == b.due && a.seq > b.seq);
    }
  };
  struct Ticket {
    uint32_t id, gen;
  };

  uint32_t alloc_invoke();
  uint32_t alloc_routine();
  void free_routine(uint32_t id);
  void push(std::vector<Entry>& heap, double due, uint32_t id, uint32_t gen);
  void resume(uint32_t id, double scaled_now, double real_now);
  void park(uint32_t id, double scaled_now, double real_now);
  void kill_routine(uint32_t id);

  std::vector<InvokeRec> invokes_;
  std::vector<uint32_t> free_invokes_;
  std::vector<RoutineRec> routines_;
  std::vector<uint32_t> free_routines_;

  std::vector<Entry> invoke_heap_, scaled_heap_, real_heap_;
  // next_frame_: parked since the frame began; next_frame_ready_: parked before it, due now.
  std::vector<Ticket> next_frame_, next_frame_ready_, next_frame_run_, until_, until_run_;
  // Work scheduled while run_due walks is held here until the walk ends (due next frame at soonest).
  bool walking_ = false;
  std::vector<Entry> invoke_later_, scaled_later_, real_later_;
  uint64_t seq_ = 0;
  std::size_t live_invokes_ = 0, live_routines_ = 0;
};

}  // namespace mf::engine
