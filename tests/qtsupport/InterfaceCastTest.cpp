// InterfaceCastTest.cpp — the remembered cross cast answers as dynamic_cast does, for every make of object, again and again.
#include "qtsupport/InterfaceCast.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

// Interfaces at different offsets in the classes below, with data so they do not fold.
class ICastProbe {
 public:
  virtual ~ICastProbe() = default;
  int probe = 1;
};
class ICastOther {
 public:
  virtual ~ICastOther() = default;
  int other = 2;
};

class ProbeFirst : public QWidget, public ICastProbe {};
class ProbeSecond : public QWidget, public ICastOther, public ICastProbe {};
class ProbeDerived : public ProbeSecond {
 public:
  double extra = 3.0;
};
class ProbeLabel : public QLabel, public ICastOther {};

struct Case {
  const char* name;
  std::function<QObject*()> make;
};

TEST(InterfaceCastTest, AnswersAsDynamicCastForEveryTypeAndEveryObject) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const Case cases[] = {
      {"plain object", [] { return new QObject; }},
      {"plain widget", [] { return new QWidget; }},
      {"interface after the widget", [] { return new ProbeFirst; }},
      {"interface third", [] { return new ProbeSecond; }},
      {"derived class of the same bases", [] { return new ProbeDerived; }},
      {"other interface only", [] { return new ProbeLabel; }},
  };
  // Several objects of each type, each cast several times in mixed order: the first
  // cast of a type is the one that learns it.
  std::vector<std::unique_ptr<QObject>> objects;
  for (int round = 0; round < 3; ++round) {
    for (const Case& row : cases) objects.emplace_back(row.make());
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE(cases[i % std::size(cases)].name);
      QObject* object = objects[i].get();
      EXPECT_EQ(CastToInterface<ICastProbe>(object), dynamic_cast<ICastProbe*>(object));
      EXPECT_EQ(CastToInterface<ICastOther>(object), dynamic_cast<ICastOther*>(object));
      const QObject* constant = object;
      EXPECT_EQ(CastToInterface<ICastProbe>(constant), dynamic_cast<const ICastProbe*>(constant));
    }
  }
  EXPECT_EQ(CastToInterface<ICastProbe>(static_cast<QObject*>(nullptr)), nullptr);
  // The result is the object's own interface, not that of the object the type was learnt on.
  auto* last = static_cast<ProbeDerived*>(objects[4 + std::size(cases)].get());
  last->probe = 42;
  EXPECT_EQ(CastToInterface<ICastProbe>(static_cast<QObject*>(last))->probe, 42);
}

// A tree walk casts runs of one type: each answer must still be that object's own,
// and a run of a type without the interface must not inherit the previous run's offset.
TEST(InterfaceCastTest, AnswersAsDynamicCastAlongRunsOfOneType) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const Case runs[] = {
      {"interface third", [] { return new ProbeSecond; }},
      {"plain widget after a run with the interface", [] { return new QWidget; }},
      {"interface after the widget", [] { return new ProbeFirst; }},
      {"other interface only", [] { return new ProbeLabel; }},
      {"interface third again", [] { return new ProbeSecond; }},
      {"derived class of the same bases", [] { return new ProbeDerived; }},
  };
  for (const Case& row : runs) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<QObject>> run;
    for (int i = 0; i < 4; ++i) run.emplace_back(row.make());
    for (const auto& object : run) {
      auto* probe = dynamic_cast<ICastProbe*>(object.get());
      EXPECT_EQ(CastToInterface<ICastProbe>(object.get()), probe);
      EXPECT_EQ(CastToInterface<ICastOther>(object.get()), dynamic_cast<ICastOther*>(object.get()));
      if (probe != nullptr) EXPECT_EQ(&CastToInterface<ICastProbe>(object.get())->probe, &probe->probe);
    }
  }
}

}  // namespace
}  // namespace msgkit
