// PanoscapeGraphicsSceneBench.cpp — a shuffled burst of 2,000 node updates into the Panoscape scene beside inserting the same items into a bare
// QGraphicsScene; the triset search at 2,000 nodes, and how often its choice at 30 nodes is a triangle of qdelaunay's triangulation.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "msgkit/message/Message.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeColors.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace msgkit {
namespace {

// Times scene filling and triset search on data from fixed seeds, so repeated runs do the same
// work. Burst builds its updates once and both filling benchmarks replay that list: one through
// the scene's batch calls, the other by creating items directly and joining them up in later
// passes. The search benchmarks get a scene of nodes alone from SceneWithNodes; the smaller one
// also hands the same points to an external program and compares corner numbers. Every benchmark
// calls BenchApp first, because Qt needs its application object before fonts, palettes or widgets
// are used.
constexpr int kNodes = 700;
constexpr int kLinks = 700;
constexpr int kTrisets = 300;
constexpr int kTrajectoryNodes = 300;  // 2,000 updates in all

// QApplication keeps a reference to argc and uses argv for its whole life, so these are static
// rather than locals. The platform variable has to be set before construction; the final 0 leaves
// a value already in the environment untouched.
QApplication* BenchApp() {
  static int argc = 1;
  static char name[] = "space-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

MessageRef Archive(const OrvDBObject& object) {
  MessageRef m = ObtainMessageFromPool(object.GetTypeCode());
  if (object.SaveToMessage(*m) != 0) std::abort();
  return m;
}

// One node update: its path, its object, and for a trajectory node its index entry.
struct Update {
  enum Kind { kNode, kLink, kTriset, kTrajectoryNode } kind;
  String path;
  MessageRef data;
  int32_t id = 0;
  int32_t source = 0;
  String entry;
};

// A fixed pseudo-random map, its updates shuffled (links and trisets may come before
// their nodes, trajectory nodes before or after their index entries).
const std::vector<Update>& Burst() {
  static const std::vector<Update> updates = [] {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-990.0f, 990.0f);
    std::uniform_int_distribution<int> node(0, kNodes - 1);
    std::vector<Update> out;
    for (int i = 0; i < kNodes; ++i) {
      OrvSpaceNode n;
      n.SetPosition(Point(coordinate(random), coordinate(random)));
      out.push_back({Update::kNode, String(("default/maps/3/nodes/" + std::to_string(i)).c_str()), Archive(n), i, 0, String()});
    }
    for (int i = 0; i < kLinks; ++i) {
      OrvSpaceLink l;
      // Source and target are independent draws from 0 to 699, so a link can join a node to itself
      // and two links can share both ends. The source is stored in the path alone: link 5 from
      // node 12 gets "default/maps/3/nodes/12/5".
      const int source = node(random);
      l.SetTarget(node(random));
      out.push_back({Update::kLink,
                     String(("default/maps/3/nodes/" + std::to_string(source) + "/" + std::to_string(i)).c_str()),
                     Archive(l), i, source, String()});
    }
    for (int i = 0; i < kTrisets; ++i) {
      out.push_back({Update::kTriset, String(("default/maps/3/sets/" + std::to_string(i)).c_str()),
                     Archive(OrvTriset(node(random), node(random), node(random))), i, 0, String()});
    }
    for (int i = 0; i < kTrajectoryNodes; ++i) {
      OrvTrajectoryNode t;
      t.SetPosition(Point(coordinate(random), coordinate(random)));
      t.SetDuration(100.0f);
      // The index entry has to equal the last path segment, since that name is what ties the two
      // notifications together: "I7" goes with "default/traj/5/I7".
      const std::string name = "I" + std::to_string(i);
      out.push_back({Update::kTrajectoryNode, String(("default/traj/5/" + name).c_str()), Archive(t), i, 0,
                     String(name.c_str())});
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
  }();
  return updates;
}

void BM_PanoscapeGraphicsScene_NodeBurst(benchmark::State& state) {
  BenchApp();
  const std::vector<Update>& updates = Burst();
  for (auto _ : state) {
    // Building and destroying the scene stay outside the measured time; what is timed is the batch
    // from NodeUpdatesBegin to NodeUpdatesDone.
    state.PauseTiming();
    auto scene = std::make_unique<PanoscapeGraphicsScene>(kMapSlotA, nullptr, nullptr, nullptr);
    scene->SetPanoscapeID(3);
    scene->SetTrajectoryID(5);
    state.ResumeTiming();
    scene->NodeUpdatesBegin();
    int32_t position = 0;
    for (const Update& u : updates) {
      scene->NodeDataUpdated(u.path, u.data);
      // Positions count up in arrival order, so each entry is appended and the index follows the
      // shuffle: if I42 is the first trajectory node in the list, it gets position 0.
      if (u.kind == Update::kTrajectoryNode) scene->IndexEntryInserted(String("default/traj/5"), position++, u.entry);
    }
    scene->NodeUpdatesDone();
    state.PauseTiming();
    // Stops the program if nodes were dropped, as a scene that ignored updates would otherwise
    // look fast.
    if (scene->GetNumNodes() != size_t(kNodes)) std::abort();
    scene.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(updates.size()));
}

// The peer: the same items restored from the same Messages, kept in tables and added to
// a plain QGraphicsScene, with links and trisets placed once at the end.
void BM_QGraphicsScene_InsertSameItems(benchmark::State& state) {
  BenchApp();
  ApplyMapColorScheme(QApplication::palette(), false);
  const std::vector<Update>& updates = Burst();
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<QGraphicsScene>(0.0, 0.0, 1000.0, 1000.0);
    // These tables hold plain pointers. The items belong to the scene, which deletes them in
    // scene.reset(), so nothing here may delete them or use them after that.
    std::map<int32_t, OrvSpaceNodeItem*> nodes;
    std::vector<OrvSpaceLinkItem*> links;
    std::vector<OrvTrisetItem*> trisets;
    std::map<int32_t, OrvTrajectoryNodeItem*> trajectory;
    state.ResumeTiming();
    for (const Update& u : updates) {
      switch (u.kind) {
        case Update::kNode: {
          auto* item = new OrvSpaceNodeItem(scene.get(), u.id);
          (void)item->SetFromMessage(*u.data);
          nodes[u.id] = item;
          break;
        }
        case Update::kLink: {
          auto* item = new OrvSpaceLinkItem(scene.get(), u.id, u.source);
          (void)item->SetFromMessage(*u.data);
          links.push_back(item);
          break;
        }
        case Update::kTriset: {
          auto* item = new OrvTrisetItem(scene.get(), u.id);
          (void)item->SetFromMessage(*u.data);
          trisets.push_back(item);
          break;
        }
        case Update::kTrajectoryNode: {
          auto* item = new OrvTrajectoryNodeItem(scene.get(), u.id);
          (void)item->SetFromMessage(*u.data);
          trajectory[u.id] = item;
          break;
        }
      }
    }
    // Links wait until all items exist, because the shuffle can deliver a link before its end
    // nodes.
    for (OrvSpaceLinkItem* link : links) {
      const auto a = nodes.find(link->GetSourceNodeId());
      const auto b = nodes.find(link->GetTarget());
      if (a == nodes.end() || b == nodes.end()) continue;
      const QPointF p = a->second->pos();
      const QPointF q = b->second->pos();
      // The position must be set before the line, which is expressed relative to it. With p =
      // (100, 200) and q = (300, 400) the link sits at (200, 300) and its line runs from (-100,
      // -100) to (100, 100).
      link->setPos((p + q) / 2.0);
      link->setLine(QLineF(p - link->pos(), q - link->pos()));
    }
    for (OrvTrisetItem* triset : trisets) {
      QPointF corners[3];
      bool complete = true;
      // Stops at the first corner without a node, and the triset is then left unplaced.
      for (uint32_t i = 0; i < 3 && complete; ++i) {
        const auto n = nodes.find(triset->GetNodeID(i));
        complete = n != nodes.end();
        if (complete) corners[i] = n->second->pos();
      }
      if (!complete) continue;
      // The item sits at the centroid with corners relative to it: (0, 0), (300, 0) and (0, 300)
      // give c = (100, 100) and a polygon of (-100, -100), (200, -100), (-100, 200).
      const QPointF c = (corners[0] + corners[1] + corners[2]) / 3.0;
      triset->setPos(c);
      triset->setPolygon(QPolygonF({corners[0] - c, corners[1] - c, corners[2] - c}));
      triset->UpdateLabel();
    }
    // The map iterates in id order, so each trajectory node is joined to the next higher id
    // whatever the shuffle did; the last one gets nullptr.
    for (auto it = trajectory.begin(); it != trajectory.end(); ++it) {
      const auto next = std::next(it);
      it->second->UpdateSegmentLine(next != trajectory.end() ? next->second : nullptr);
    }
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(updates.size()));
}

// A scene holding `count` random speaker nodes (no trisets).
std::unique_ptr<PanoscapeGraphicsScene> SceneWithNodes(int count, uint32_t seed, std::vector<Point>& positions) {
  auto scene = std::make_unique<PanoscapeGraphicsScene>(kMapSlotA, nullptr, nullptr, nullptr);
  scene->SetPanoscapeID(3);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-900.0f, 900.0f);
  scene->NodeUpdatesBegin();
  for (int i = 0; i < count; ++i) {
    OrvSpaceNode n;
    n.SetPosition(Point(coordinate(random), coordinate(random)));
    positions.push_back(n.GetPosition());
    scene->NodeDataUpdated(String(("default/maps/3/nodes/" + std::to_string(i)).c_str()), Archive(n));
  }
  scene->NodeUpdatesDone();
  return scene;
}

void BM_PanoscapeGraphicsScene_TrisetSearch2000(benchmark::State& state) {
  BenchApp();
  std::vector<Point> positions;
  auto scene = SceneWithNodes(2000, 7, positions);
  // One result item without a scene is reused for all searches. A return of 0 counts as found, and
  // summing the results also keeps the calls in use.
  OrvTrisetItem item(nullptr, -1);
  int found = 0;
  for (auto _ : state) {
    found += scene->FindTrisetForPoint(ToSceneCoordinates(Point(13.0f, -27.0f)), item) == 0;
  }
  state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}

// The triangles (as sorted corner indices) of qdelaunay's triangulation of `points`.
std::set<std::array<int, 3>> DelaunayTriangles(const std::vector<Point>& points) {
  char input[] = "/tmp/panoscape-delaunay-XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) return {};
  // The input is the dimension, the number of points, then one "x y" line per point. Corner
  // numbers in the output refer to the order of these lines, counted from 0.
  std::string text = "2\n" + std::to_string(points.size()) + "\n";
  for (const Point& p : points) text += std::to_string(p.X()) + " " + std::to_string(p.Y()) + "\n";
  if (write(fd, text.data(), text.size()) != ssize_t(text.size())) text.clear();
  close(fd);
  std::set<std::array<int, 3>> triangles;
  // qdelaunay reads the points from its standard input and writes the triangles' corner
  // indices ("i"), one triangle a line after their count.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    unlink(input);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens the input file by name, so the file is unlinked only after waitpid has
  // returned.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char program[] = "qdelaunay";
  // Qt asks for triangulated output, which guarantees three indices per line even where four or
  // more points lie on one circle; the reading loop relies on that.
  char triangulate[] = "Qt";
  char indices[] = "i";
  char* argv[] = {program, triangulate, indices, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end before reading. Otherwise the pipe would never
  // report end of file and the fscanf loop would block.
  close(pipeFds[1]);
  // A program that cannot be started, or that prints nothing, yields an empty set, which callers
  // treat as no triangulation.
  if (spawned == 0) {
    if (FILE* out = fdopen(pipeFds[0], "r")) {
      int count = 0;
      if (fscanf(out, "%d", &count) == 1) {
        std::array<int, 3> t{};
        while (fscanf(out, "%d %d %d", &t[0], &t[1], &t[2]) == 3) {
          // Sorting makes the triangle independent of corner order, so 7 2 5 is stored as {2, 5,
          // 7}.
          std::sort(t.begin(), t.end());
          triangles.insert(t);
        }
      }
      // fclose also closes the pipe's read end, which is why the explicit close is confined to the
      // other branches.
      fclose(out);
    } else {
      close(pipeFds[0]);
    }
    int status = 0;
    (void)waitpid(pid, &status, 0);
  } else {
    close(pipeFds[0]);
  }
  unlink(input);
  return triangles;
}

void BM_PanoscapeGraphicsScene_TrisetSearchDelaunayMatch30(benchmark::State& state) {
  BenchApp();
  // Without the peer there is no triangulation to compare with: say so, report nothing.
  if (DelaunayTriangles({Point(0, 0), Point(100, 0), Point(0, 100), Point(60, 70)}).empty()) {
    state.SkipWithError("qdelaunay is missing (apt-get install qhull-bin)");
    return;
  }
  // The counters restart with each call, so every repetition runs seeds 1 to 200 again: timings
  // can vary, but the layouts do not.
  int attempts = 0;
  int trials = 0;
  int matches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++attempts;
    std::vector<Point> positions;
    auto scene = SceneWithNodes(30, uint32_t(attempts), positions);
    const std::set<std::array<int, 3>> delaunay = DelaunayTriangles(positions);
    std::mt19937 random(uint32_t(attempts) * 31u + 5u);
    // The point is drawn from a narrower range than the nodes, which reach 900 each way, so it
    // tends to have nodes around it.
    std::uniform_real_distribution<float> coordinate(-600.0f, 600.0f);
    const Point u(coordinate(random), coordinate(random));
    OrvTrisetItem item(nullptr, -1);
    state.ResumeTiming();
    const int32_t result = scene->FindTrisetForPoint(ToSceneCoordinates(u), item);
    state.PauseTiming();
    if (result == 0 && !delaunay.empty()) {
      std::array<int, 3> t{item.GetNodeID(0), item.GetNodeID(1), item.GetNodeID(2)};
      std::sort(t.begin(), t.end());
      ++trials;
      matches += delaunay.count(t) != 0;
    }
    scene.reset();
    state.ResumeTiming();
  }
  // The two ratios have different bases. With 200 attempts, 190 found and 171 matching,
  // delaunay_match is 171/190 = 0.9 and found is 190/200 = 0.95.
  state.counters["delaunay_match"] = benchmark::Counter(trials > 0 ? double(matches) / double(trials) : 0.0);
  state.counters["found"] = benchmark::Counter(double(trials) / double(attempts));
}

BENCHMARK(BM_PanoscapeGraphicsScene_NodeBurst)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QGraphicsScene_InsertSameItems)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PanoscapeGraphicsScene_TrisetSearch2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// The iteration count is fixed because it sets the sample size of the match ratio, not just the
// measuring time.
BENCHMARK(BM_PanoscapeGraphicsScene_TrisetSearchDelaunayMatch30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace msgkit
