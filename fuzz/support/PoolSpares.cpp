// PoolSpares.cpp — keeps pooled spares unpoisoned in fuzz targets, so the leak check
// between inputs sees what they own.
extern "C" __attribute__((used)) const bool msgkit_pool_spares_unpoisoned = true;
