// The iterations of one tree on worker threads. A search writes the node
// entries, the Bremer values, the scores and the buffer, so every worker
// searches a clone of the tree of its own; the calling thread offers what the
// iterations found to the real tree in iteration order and pumps the GUI
// while it waits. The iteration itself is SearchIteration (search.cpp), the
// per-thread generator and pump guard are core/worker.cpp.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/search.h"
#include "core/worker.h"

namespace {

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// Points every Node* field of every entry through map (NULL stays NULL).
template <typename Map>
void RemapRec(GPtrArray* reconstruction, Map map) {
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* e = RecEntry(reconstruction, i);
    e->node = map(e->node);
    if (e->left) e->left = map(e->left);
    if (e->right) e->right = map(e->right);
    if (e->partialChild) e->partialChild = map(e->partialChild);
  }
}

// What one iteration leaves for the real tree; its reconstructions are on
// the real tree's nodes already.
struct IterationResult {
  GList* found = nullptr;     // stored by the iteration, in buffer order
  GPtrArray* kept = nullptr;  // keepAll's copy of the final working reconstruction
  std::vector<double> bremer;  // by index in tree->nodes
  double cost = 0.0;
  double bestScore = 0.0, worstScore = 0.0;
  bool whole = true;  // false when a stop may have cut it short
  int worker = 0;     // the worker that made it
};

// Frees reconstructions a worker made and the buffer did not take. Their
// entries point at the real tree's nodes, which this thread must not read.
void FreeSpent(std::vector<GPtrArray*>& spent) {
  for (GPtrArray* rec : spent) {
    for (guint i = 0; i < rec->len; i++) RecEntry(rec, i)->node = nullptr;
    DestroySingleRec(rec);
  }
  spent.clear();
}

void DiscardResult(IterationResult& r) {
  DestroyRecList(r.found);
  DestroySingleRec(r.kept);
  r.found = nullptr;
  r.kept = nullptr;
}

// What the workers of one tree share: the real tree read-only, the
// iterations handed out and the results handed back, under one lock. The
// lock and the threads are the standard library's: ThreadSanitizer sees
// them, where GLib's futex-based GMutex looks like no lock at all.
struct Job {
  Tree* tree;
  Progress* progress;
  std::vector<Node*> realNodes;  // tree->nodes' Node records, by index
  std::unordered_map<const Node*, guint> index;
  std::vector<double> bremer0;  // the Bremer values before the iterations
  double best0, worst0;
  std::mutex lock;
  std::condition_variable ready;
  int next = 0;    // the next iteration to hand out
  int active = 0;  // workers not finished yet
  int workers = 0;  // workers asked for, each holding two copies of the buffer
  int cloned = 0;  // workers whose clone is made; offers wait for all, as they change the real tree
  std::map<int, IterationResult> results;
  // By worker: what the buffer did not take, handed back to be freed by the
  // thread that made it, whose heap it is.
  std::vector<std::vector<GPtrArray*>> spent;
  // A bound on the real buffer's best when a worker's iteration is offered:
  // the buffer's best now, and the cost of every earlier iteration, whose
  // offer leaves the best at or below it. Each worker's searches refuse what
  // costs more (SetRefusedAbove); only ever lowered, under the lock.
  double bufferBest = G_MAXDOUBLE;
  std::vector<int> running;  // by worker, its iteration
  std::unique_ptr<std::atomic<double>[]> ceiling;

  void LowerCeiling(int worker, double bound) {
    if (bound < ceiling[worker].load(std::memory_order_relaxed))
      ceiling[worker].store(bound, std::memory_order_relaxed);
  }

  // The next iteration and its seed, or false when none may start, and what
  // the worker has to free. Seeds are drawn here, in iteration order, so the
  // sequence is the one drawing them all first would give, without holding
  // one per iteration.
  bool Claim(int worker, int& it, guint32& seed, std::vector<GPtrArray*>& toFree) {
    std::lock_guard<std::mutex> hold(lock);
    toFree.swap(spent[worker]);
    if (next >= params.iterations || !progress->running) return false;
    it = next++;
    seed = g_random_int();
    running[worker] = it;
    ceiling[worker].store(bufferBest, std::memory_order_relaxed);
    for (const auto& done : results)
      if (done.first < it && done.second.whole) LowerCeiling(worker, done.second.cost);
    return true;
  }
  void Publish(int it, IterationResult&& r) {
    std::lock_guard<std::mutex> hold(lock);
    if (r.whole)
      for (size_t k = 0; k < running.size(); k++)
        if (running[k] > it) LowerCeiling(static_cast<int>(k), r.cost);
    results.emplace(it, std::move(r));
    ready.notify_one();
  }
  void Cloned() {
    std::lock_guard<std::mutex> hold(lock);
    cloned++;
    ready.notify_one();
  }
  void Finished() {
    std::lock_guard<std::mutex> hold(lock);
    active--;
    ready.notify_one();
  }
};

// A worker's copy of the tree: node i copies the real tree's nodes[i], so a
// pointer into it maps back by index. The GNodes are linked here by hand and
// never freed one by one.
struct Worker {
  Job* job;
  int id;
  std::thread thread;
  Tree tree;
  std::vector<Node> nodes;
  std::vector<GNode> gnodes;
  GList* base = nullptr;  // the real buffer as it was, on the clone's nodes

  Node* ToClone(const Node* real) { return &nodes[job->index.at(real)]; }
  Node* ToReal(const Node* clone) { return job->realNodes[clone - nodes.data()]; }
  GPtrArray* CopyToClone(GPtrArray* real) {
    GPtrArray* copy = CreateRecArrayCopy(real);
    RemapRec(copy, [this](const Node* n) { return ToClone(n); });
    return copy;
  }
};

void BuildClone(Worker& w) {
  const Job& job = *w.job;
  const Tree* real = job.tree;
  const guint n = real->nodes->len;
  w.nodes.resize(n);
  w.gnodes.resize(n);
  w.tree = *real;
  w.tree.nodes = g_ptr_array_sized_new(n);
  auto cloneOf = [&w, &job](GNode* g) { return g ? &w.gnodes[job.index.at(NodeOf(g))] : nullptr; };
  for (guint i = 0; i < n; i++) {
    GNode* src = static_cast<GNode*>(g_ptr_array_index(real->nodes, i));
    Node& node = w.nodes[i];
    node = *NodeOf(src);
    node.tree = &w.tree;
    node.gnode = &w.gnodes[i];
    node.rec = nullptr;
    // Owned by the real node; the search reads neither.
    node.alloSet = nullptr;
    node.label = nullptr;
    GNode& g = w.gnodes[i];
    g.data = &node;
    g.parent = cloneOf(src->parent);
    g.children = cloneOf(src->children);
    g.next = cloneOf(src->next);
    g.prev = cloneOf(src->prev);
    g_ptr_array_add(w.tree.nodes, &g);
  }
  w.tree.root = cloneOf(real->root);
  w.tree.link = nullptr;
  w.tree.consensus = nullptr;
  w.tree.actRec = nullptr;
  w.tree.recList = nullptr;
  w.tree.orRec = w.CopyToClone(real->orRec);
  for (GList* l = real->recList; l; l = l->next)
    w.base = g_list_append(w.base, w.CopyToClone(static_cast<GPtrArray*>(l->data)));
  // Sets the clone's own nodes only; the real tree keeps its own.
  SetRec(w.tree.orRec);
}

void DestroyClone(Worker& w) {
  DestroyRecList(w.base);
  w.base = nullptr;
  DestroySingleRec(w.tree.orRec);
  w.tree.orRec = nullptr;
  g_ptr_array_free(w.tree.nodes, TRUE);
  w.tree.nodes = nullptr;
}

// Runs one iteration on the clone from the buffer as it was before the
// iterations, with the Bremer values and scores as they were.
IterationResult RunOne(Worker& w, GPtrArray* work, GPtrArray* sectorArray, IntArray* intArray) {
  Job& job = *w.job;
  Tree* tree = &w.tree;
  for (size_t i = 0; i < w.nodes.size(); i++) w.nodes[i].bremer = job.bremer0[i];
  tree->bestScore = job.best0;
  tree->worstScore = job.worst0;
  // The copies of the old buffer are held by a second reference, so that a
  // freed one keeps its address and cannot be taken for a new one.
  std::unordered_set<GPtrArray*> old;
  for (GList* l = w.base; l; l = l->next) {
    GPtrArray* copy = CreateRecArrayCopy(static_cast<GPtrArray*>(l->data));
    tree->recList = g_list_append(tree->recList, copy);
    old.insert(g_ptr_array_ref(copy));
  }

  IterationResult r;
  r.cost = SearchIteration(tree, work, sectorArray, intArray, job.progress,
                           params.keepAll ? &r.kept : nullptr);
  // A local search stops at its next candidate once running is cleared, an
  // annealing at its next generation: either may be cut short.
  r.whole = job.progress->running;

  auto toReal = [&w](const Node* n) { return w.ToReal(n); };
  for (GList* l = tree->recList; l; l = l->next) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    if (old.count(rec)) {
      DestroySingleRec(rec);
    } else {
      RemapRec(rec, toReal);
      r.found = g_list_prepend(r.found, rec);
    }
  }
  r.found = g_list_reverse(r.found);
  g_list_free(tree->recList);
  tree->recList = nullptr;
  for (GPtrArray* copy : old) g_ptr_array_unref(copy);
  if (r.kept) RemapRec(r.kept, toReal);
  r.bremer.resize(w.nodes.size());
  for (size_t i = 0; i < w.nodes.size(); i++) r.bremer[i] = w.nodes[i].bremer;
  r.bestScore = tree->bestScore;
  r.worstScore = tree->worstScore;
  return r;
}

void RunWorker(Worker& w) {
  Job& job = *w.job;
  // A worker from the start, so that its copies stay on this thread.
  GRand* rand = g_rand_new();
  SetThreadRandom(rand);
  // Made here, in the worker's own heap, and by all workers at once.
  BuildClone(w);
  job.Cloned();
  SetRefusedAbove(&job.ceiling[w.id]);
  // Each worker holds two copies of the buffer (as it was, and the
  // iteration's), besides the real one.
  SetWorkerStoreCopies(1 + 2 * job.workers);
  tmpNodeArray = g_ptr_array_sized_new(w.tree.nodes->len);
  GPtrArray* work = CreateRecArrayCopy(w.tree.orRec);
  const guint16 flags = params.searchFlags;
  GPtrArray* sectorArray = nullptr;
  IntArray* intArray = nullptr;
  if (flags & (SEARCH_START_SECTOR | SEARCH_FULL_SECTOR | SEARCH_GIBBS | SEARCH_NIXON))
    sectorArray = g_ptr_array_sized_new(params.sectorSize);
  if (flags & (SEARCH_GIBBS | SEARCH_NIXON)) intArray = CreateIntArray(params.sectorSize);

  int it;
  guint32 seed;
  std::vector<GPtrArray*> spent;
  while (job.Claim(w.id, it, seed, spent)) {
    FreeSpent(spent);
    g_rand_set_seed(rand, seed);
    IterationResult r = RunOne(w, work, sectorArray, intArray);
    r.worker = w.id;
    job.Publish(it, std::move(r));
  }
  FreeSpent(spent);

  if (sectorArray) g_ptr_array_free(sectorArray, TRUE);
  if (intArray) DestroyIntArray(intArray);
  SetRec(w.tree.orRec);
  DestroySingleRec(work);
  g_ptr_array_free(tmpNodeArray, TRUE);
  tmpNodeArray = nullptr;
  DestroyClone(w);
  SetThreadRandom(nullptr);
  g_rand_free(rand);
  SetRefusedAbove(nullptr);
  SetWorkerStoreCopies(0);
  job.Finished();
}

// Offers one iteration's results to the real tree as SearchMain's own loop
// takes an iteration's cost; what the buffer does not take goes to spent.
void Offer(Job& job, IterationResult& r, double& best, long& hits, long& storedBefore,
           std::vector<GPtrArray*>& spent) {
  Tree* tree = job.tree;
  for (GList* l = r.found; l; l = l->next) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    if (!AddReconstruction(&tree->recList, rec, 1, 0)) spent.push_back(rec);
  }
  g_list_free(r.found);
  r.found = nullptr;
  if (r.kept && !AddReconstruction(&tree->recList, r.kept, 0, 0)) spent.push_back(r.kept);
  r.kept = nullptr;
  if (tree->recList) {
    // The real buffer and the workers' two copies each.
    CheckStoreBound(g_list_length(tree->recList), tree->orRec, job.progress, 1 + 2 * job.workers);
  }
  // Bremer values and scores only ever move one way, so their merge is order-free.
  for (size_t i = 0; i < job.realNodes.size(); i++)
    if (r.bremer[i] < job.realNodes[i]->bremer) job.realNodes[i]->bremer = r.bremer[i];
  if (r.bestScore < tree->bestScore) tree->bestScore = r.bestScore;
  if (r.worstScore > tree->worstScore) tree->worstScore = r.worstScore;
  if (r.cost < best) {
    best = r.cost;
    job.progress->best = r.cost;
    tree->bestScore = r.cost;
    hits = 1;
    storedBefore = 0;
  } else if (r.cost == best) {
    hits++;
  }
}

}  // namespace

int SearchIterationsOnWorkers(Tree* tree, Progress* progress, double& best, long& hits,
                              long& storedBefore) {
  g_return_val_if_fail(tree && tree->orRec && progress && params.threads > 0, 0);
  Job job;
  job.tree = tree;
  job.progress = progress;
  const guint n = tree->nodes->len;
  job.realNodes.resize(n);
  job.bremer0.resize(n);
  for (guint i = 0; i < n; i++) {
    Node* node = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)));
    job.realNodes[i] = node;
    job.index[node] = i;
    job.bremer0[i] = node->bremer;
  }
  if (tree->recList) job.bufferBest = GetBestScore(tree->recList);
  job.best0 = tree->bestScore;
  job.worst0 = tree->worstScore;

  const int count = MIN(params.threads, params.iterations);
  PadThreadHeaps();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int k = 0; k < count; k++) {
    workers.emplace_back(new Worker());
    workers.back()->job = &job;
    workers.back()->id = k;
  }
  job.active = count;
  job.workers = count;
  job.spent.resize(count);
  job.running.assign(count, -1);
  job.ceiling.reset(new std::atomic<double>[count]);
  for (int k = 0; k < count; k++) job.ceiling[k] = job.bufferBest;
  // The system may refuse threads (a process limit, no memory for a stack):
  // the iterations run on the workers it gave, since any number of them
  // gives the same result.
  int started = 0;
  std::string refused;
  for (auto& w : workers) {
    try {
      w->thread = std::thread(RunWorker, std::ref(*w));
    } catch (const std::system_error& e) {
      refused = e.what();
      break;
    }
    started++;
  }
  if (started < count) {
    std::lock_guard<std::mutex> guard(job.lock);
    job.active -= count - started;
  }
  if (started == 0) {
    errorMessage = g_strdup_printf("The search could not start a worker thread (%s).",
                                   refused.c_str());
    OnError();
    progress->running = 0;
    return 0;
  }
  if (started < count)
    g_string_append_printf(outLog, "\nOnly %d of %d worker threads could be started (%s)", started,
                           count, refused.c_str());

  int offered = 0;
  bool cut = false;
  std::vector<GPtrArray*> spent;
  progress->subDone = 0;
  std::unique_lock<std::mutex> hold(job.lock);
  for (;;) {
    auto found = cut || job.cloned < started ? job.results.end() : job.results.find(offered);
    if (found != job.results.end()) {
      IterationResult r = std::move(found->second);
      job.results.erase(found);
      hold.unlock();
      // Only whole iterations count, and only up to the first that is not:
      // a stopped run gives what a run of the iterations it reports gives.
      if (r.whole) {
        Offer(job, r, best, hits, storedBefore, spent);
        offered++;
        progress->subDone = offered;
      } else {
        DiscardResult(r);
        cut = true;
      }
      UpdateOnCalculus();
      hold.lock();
      if (job.tree->recList) {
        job.bufferBest = GetBestScore(job.tree->recList);
        for (int k = 0; k < count; k++) job.LowerCeiling(k, job.bufferBest);
      }
      std::vector<GPtrArray*>& back = job.spent[r.worker];
      back.insert(back.end(), spent.begin(), spent.end());
      spent.clear();
      continue;
    }
    if (job.active == 0) break;
    job.ready.wait_for(hold, std::chrono::milliseconds(10));
    hold.unlock();
    UpdateOnCalculus();
    hold.lock();
  }
  hold.unlock();

  for (auto& w : workers)
    if (w->thread.joinable()) w->thread.join();
  for (auto& entry : job.results) DiscardResult(entry.second);
  for (auto& back : job.spent) FreeSpent(back);
  return offered;
}
