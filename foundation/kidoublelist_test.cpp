#include "foundation/kidoublelist.h"

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts destructions so that ownership is observable.
struct Item {
  explicit Item(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
  ~Item() {
    if (deaths) ++*deaths;
  }
  int value;
  int* deaths;
};

struct Greater : IListCompare<Item> {
  bool Compare(KIDoubleList<Item>*, Item* a, Item* b, int direction, int param) override {
    seenDirection = direction;
    seenParam = param;
    return a->value > b->value;
  }
  int seenDirection = -1, seenParam = -1;
};

struct EvenOnly : IListFilter<Item> {
  bool Accept(Item* e) override { return e->value % 2 == 0; }
};

struct CountingLock : IListLock {
  void Lock(int flag) override { ++depth, ++locks[flag]; }
  void Unlock(int flag) override { --depth, ++unlocks[flag]; }
  int depth = 0;
  int locks[2] = {0, 0};
  int unlocks[2] = {0, 0};
};

std::vector<int> Values(KIDoubleList<Item>& list) {
  std::vector<int> out;
  for (Item* e = list.First(); e; e = list.Next()) out.push_back(e->value);
  return out;
}

std::vector<int> ValuesBackward(KIDoubleList<Item>& list) {
  std::vector<int> out;
  for (Item* e = list.Last(); e; e = list.Prev()) out.push_back(e->value);
  return out;
}

TEST(KIDoubleList, AddNullChangesNothing) {
  KIDoubleList<Item> list;
  Item a(1);
  list.Add(&a);
  EXPECT_EQ(nullptr, list.Add(nullptr));
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(&a, list.Remove(nullptr));  // the cursor stayed on a
}

TEST(KIDoubleList, WalkOffTheEndStaysNull) {
  KIDoubleList<Item> list;
  Item a(1);
  list.Add(&a);
  EXPECT_EQ(&a, list.First());
  EXPECT_EQ(nullptr, list.Next());
  EXPECT_EQ(nullptr, list.Next());
  EXPECT_EQ(&a, list.Last());
  EXPECT_EQ(nullptr, list.Prev());
  EXPECT_EQ(nullptr, list.Prev());
}

TEST(KIDoubleList, RemoveUnlinksAndMovesTheCursorOn) {
  KIDoubleList<Item> list;
  Item a(1), b(2), c(3), stranger(9);
  list.Add(&a), list.Add(&b), list.Add(&c);

  EXPECT_EQ(nullptr, list.Remove(&stranger));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
  list.First();
  list.Remove(&stranger);
  EXPECT_EQ(nullptr, list.Next());  // cursor left null

  EXPECT_EQ(&c, list.Remove(&b));
  EXPECT_EQ((std::vector<int>{1, 3}), Values(list));
  EXPECT_EQ((std::vector<int>{3, 1}), ValuesBackward(list));
  EXPECT_EQ(nullptr, list.Remove(&c));  // the tail: nothing follows
  EXPECT_EQ(&a, list.First());
  EXPECT_EQ(&a, list.Remove(nullptr));  // chain untouched, cursor's element
  EXPECT_EQ(nullptr, list.Remove(&a));
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.First());
  EXPECT_EQ(nullptr, list.Last());
  EXPECT_EQ(&a, list.Add(&a));  // an emptied list links again
  EXPECT_EQ((std::vector<int>{1}), Values(list));
}

TEST(KIDoubleList, GetAtAndFind) {
  KIDoubleList<Item> list;
  Item a(1), b(2), c(3);
  list.Add(&a), list.Add(&b), list.Add(&c);
  EXPECT_EQ(nullptr, list.GetAt(-1));
  EXPECT_EQ(nullptr, list.GetAt(3));
  EXPECT_EQ(nullptr, list.Next());  // GetAt(3) left the cursor on the tail
  EXPECT_EQ(&b, list.GetAt(1));
  EXPECT_EQ(&c, list.Next());
  EXPECT_EQ(&b, list.Find(&b));
  EXPECT_EQ(nullptr, list.Find(nullptr));
  EXPECT_EQ(&c, list.Next());  // Find(nullptr) kept the cursor on b

  EvenOnly even;
  EXPECT_EQ(nullptr, list.Find(&a, &even));  // filtered out
  EXPECT_EQ(&b, list.First(&even));
  EXPECT_EQ(nullptr, list.Next(&even));
}

TEST(KIDoubleList, FilteredCountAndIterators) {
  KIDoubleList<Item> list;
  Item items[] = {Item(1), Item(2), Item(3), Item(4), Item(6)};
  for (Item& i : items) list.Add(&i);
  EvenOnly even;
  list.GetAt(1);
  EXPECT_EQ(3, list.Count(&even));
  EXPECT_EQ(5, list.Count());
  EXPECT_EQ(&items[2], list.Next());  // the filtered count left the cursor alone

  KIDoubleListIterator<Item> it(&list, &even, false);
  EXPECT_EQ(2, it.First()->value);
  EXPECT_EQ(4, it.Next()->value);
  EXPECT_EQ(3, it.Count());
  EXPECT_EQ(6, it.Next()->value);  // Count kept the iterator's position
  EXPECT_EQ(nullptr, it.Next());
  EXPECT_EQ(nullptr, it.Next());

  KIDoubleListIterator<Item> all(&list);
  EXPECT_EQ(5, all.Count());
  EXPECT_EQ(1, all.First()->value);
}

TEST(KIDoubleList, SortUsesTheComparisonAndLeavesTheCursorOnTheHead) {
  KIDoubleList<Item> list;
  Item a(3), b(1), c(2);
  list.Add(&a), list.Add(&b), list.Add(&c);
  Greater greater;
  list.Sort(&greater, 77);
  EXPECT_EQ(0, greater.seenDirection);
  EXPECT_EQ(77, greater.seenParam);
  EXPECT_EQ(&b, list.Remove(nullptr));  // the cursor is on the head
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
  EXPECT_EQ((std::vector<int>{3, 2, 1}), ValuesBackward(list));

  KIDoubleList<Item> empty;
  empty.Sort(&greater, 0);
  EXPECT_EQ(0, empty.Count());
  KIDoubleList<Item> one;
  one.Add(&a);
  one.Next();
  one.Sort(&greater, 0);
  EXPECT_EQ(&a, one.Remove(nullptr));  // cursor back on the head
  list.Sort(nullptr, 0);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
}

TEST(KIDoubleList, SortMatchesAnOrderedReferenceOnRandomInput) {
  std::mt19937 rng(12345);
  Greater greater;
  for (int n : {2, 3, 7, 16, 100, 1000}) {
    for (int range : {3, 1000}) {  // many equal keys, then few
      std::vector<std::unique_ptr<Item>> owned;
      KIDoubleList<Item> list;
      std::vector<int> expected;
      for (int i = 0; i < n; ++i) {
        owned.emplace_back(new Item(static_cast<int>(rng() % range)));
        expected.push_back(owned.back()->value);
        list.Add(owned.back().get());
      }
      std::sort(expected.begin(), expected.end());
      list.Sort(&greater, 0);
      EXPECT_EQ(expected, Values(list)) << "n=" << n << " range=" << range;
      EXPECT_EQ(n, list.Count());
    }
  }
}

// "after or equal" breaks the contract (a key is then after itself), a
// common slip. The order is then undefined, but the sort must stay inside its
// array and keep every element exactly once: a lost or doubled pointer would
// turn into a leak or a double delete in DeleteAll.
struct GreaterOrEqual : IListCompare<Item> {
  bool Compare(KIDoubleList<Item>*, Item* a, Item* b, int, int) override {
    return a->value >= b->value;
  }
};

TEST(KIDoubleList, SortWithAKeyAfterItselfStaysInsideTheArray) {
  std::mt19937 rng(54321);
  GreaterOrEqual greaterOrEqual;
  for (int n : {2, 3, 7, 100}) {
    for (int range : {1, 3, 1000}) {
      std::vector<std::unique_ptr<Item>> owned;
      KIDoubleList<Item> list;
      std::vector<Item*> expected;
      for (int i = 0; i < n; ++i) {
        owned.emplace_back(new Item(static_cast<int>(rng() % range)));
        expected.push_back(owned.back().get());
        list.Add(owned.back().get());
      }
      list.Sort(&greaterOrEqual, 0);
      std::vector<Item*> kept;
      for (Item* e = list.First(); e; e = list.Next()) kept.push_back(e);
      std::sort(expected.begin(), expected.end());
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(expected, kept) << "n=" << n << " range=" << range;
    }
  }
}

TEST(KIDoubleList, FromArrayRewritesShrinksOrGrowsTheChain) {
  Item a(1), b(2), c(3), d(4);
  {
    KIDoubleList<Item> list;
    list.Add(&a), list.Add(&b), list.Add(&c);
    Item* shorter[] = {&c, nullptr};
    list.FromArray(shorter);
    EXPECT_EQ(1, list.Count());
    EXPECT_EQ((std::vector<int>{3}), ValuesBackward(list));
  }
  {
    KIDoubleList<Item> list;
    list.Add(&a);
    Item* longer[] = {&d, &c, &b, nullptr};
    list.FromArray(longer);
    EXPECT_EQ(&b, list.Remove(nullptr));  // cursor on the last appended node
    EXPECT_EQ((std::vector<int>{4, 3, 2}), Values(list));
    EXPECT_EQ((std::vector<int>{2, 3, 4}), ValuesBackward(list));
  }
  {
    int deaths = 0;
    Item kept(5, &deaths);
    KIDoubleList<Item> list;
    list.Add(&kept);
    Item* none[] = {nullptr};
    list.FromArray(none);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.First());
    EXPECT_EQ(nullptr, list.Last());
    list.Add(&kept);
    list.FromArray(nullptr);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(0, deaths);
  }
}

TEST(KIDoubleList, OwnsNodesNeverElementsExceptThroughDeleteAll) {
  int deaths = 0;
  Item survivor(1, &deaths);
  {
    KIDoubleList<Item> list;
    list.Add(&survivor);
  }
  EXPECT_EQ(0, deaths);

  KIDoubleList<Item> list;
  list.DeleteAll();  // empty: nothing to do
  list.Add(new Item(1, &deaths));
  list.Add(new Item(2, &deaths));
  list.DeleteAll();
  EXPECT_EQ(2, deaths);
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.First());

  KIDoubleList<char> texts;  // texts are released with array delete (ASan checks the pairing)
  texts.Add(new char[4]{'a', 'b', 'c', 0});
  texts.DeleteAll();
  EXPECT_EQ(0, texts.Count());
}

TEST(KIDoubleList, ToArrayIsNullTerminatedHeadToTail) {
  KIDoubleList<Item> list;
  Item a(1), b(2);
  list.Add(&a), list.Add(&b);
  Item** array = list.ToArray();
  EXPECT_EQ(&a, array[0]);
  EXPECT_EQ(&b, array[1]);
  EXPECT_EQ(nullptr, array[2]);
  delete[] array;
  KIDoubleList<Item> empty;
  array = empty.ToArray();
  EXPECT_EQ(nullptr, array[0]);
  delete[] array;
}

TEST(KIDoubleList, ThreadSafeListLocksEveryOperationThroughTheExternalLock) {
  CountingLock lock;
  {
    KIDoubleList<Item> list(true, &lock);
    Item a(2), b(3);
    list.Add(&a), list.Add(&b);
    EvenOnly even;
    EXPECT_EQ(1, list.Count(&even));  // the temporary iterator holds the lock (flag 0)
    list.Remove(&a);                  // re-enters through Find/First/Next
    EXPECT_EQ(0, lock.depth);
    EXPECT_GT(lock.locks[1], 3);
    EXPECT_EQ(lock.locks[1], lock.unlocks[1]);
    EXPECT_EQ(1, lock.locks[0]);
    EXPECT_EQ(1, lock.unlocks[0]);
  }
  CountingLock unused;
  KIDoubleList<Item> plain(false, &unused);
  Item a(1);
  plain.Add(&a);
  plain.Lock(1);  // open to the holder whatever the flag says
  plain.Unlock(1);
  EXPECT_EQ(1, unused.locks[1]);
  EXPECT_EQ(1, unused.unlocks[1]);
}

TEST(KIDoubleList, OwnLockIsReentrantAndSerialisesWriters) {
  KIDoubleList<Item> list(true);
  list.Lock(0);
  list.Lock(0);  // re-entrant within one thread
  list.Unlock(0);
  list.Unlock(0);

  constexpr int kPerThread = 2000;
  std::vector<std::unique_ptr<Item>> items;
  for (int i = 0; i < 2 * kPerThread; ++i) items.emplace_back(new Item(i));
  auto writer = [&](int offset) {
    for (int i = 0; i < kPerThread; ++i) list.Add(items[offset + i].get());
  };
  std::thread t1(writer, 0), t2(writer, kPerThread);
  t1.join();
  t2.join();
  EXPECT_EQ(2 * kPerThread, list.Count());
  int walked = 0;
  for (Item* e = list.First(); e; e = list.Next()) ++walked;
  EXPECT_EQ(2 * kPerThread, walked);
}

}  // namespace
