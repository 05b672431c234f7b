#include "dsys/arithmetic.hpp"

#include "dsys/exp.hpp"

#include <limits>

namespace korvan {
namespace {

// A double-double: the value Hi + Lo, about 106 bits.
struct Wide {
  LREAL Hi;
  LREAL Lo;
};

// e^(-j/64) for j = 0..64, and e^(-k/4096) for k = 0..63: Hi the LREAL nearest the value, Lo
// the LREAL nearest the rest (computed with MPFR).
constexpr Wide kCoarse[65] = {
    {0x1p+0, 0x0p+0},
    {0x1.f80feabfeefa5p-1, -0x1.b60bbd08aac55p-55},
    {0x1.f03f56a88b5d8p-1, -0x1.bad3fd501a227p-55},
    {0x1.e88dc6afecfcp-1, -0x1.38e62149c16e2p-55},
    {0x1.e0fabfbc702a4p-1, -0x1.8d0e700fcfb65p-56},
    {0x1.d985c89d041a3p-1, 0x1.8798de3138a56p-57},
    {0x1.d22e6a0197c03p-1, -0x1.32ae7bdaf1116p-55},
    {0x1.caf42e73a4c7ep-1, -0x1.b5beee8bcee31p-55},
    {0x1.c3d6a24ed8222p-1, -0x1.e1e0a76cb0685p-55},
    {0x1.bcd553b9d7b62p-1, 0x1.6ad4c353465bp-61},
    {0x1.b5efd29f24c26p-1, 0x1.3d5fd7d70a5edp-56},
    {0x1.af25b0a61a7b5p-1, -0x1.676a52a1a618bp-55},
    {0x1.a876812c0877cp-1, -0x1.fd36226fadd44p-56},
    {0x1.a1e1d93d687dp-1, 0x1.e3a6bdaece8f9p-58},
    {0x1.9b674f8f2f3d8p-1, -0x1.51bfdbb129094p-55},
    {0x1.95067c78379f2p-1, 0x1.f483a3e8cd60fp-55},
    {0x1.8ebef9eac820bp-1, -0x1.797d4686c5393p-57},
    {0x1.8890636e31f54p-1, 0x1.d9c29d8d982edp-56},
    {0x1.827a561889716p-1, -0x1.6b2eab63020c1p-57},
    {0x1.7c7c70887763cp-1, -0x1.09aa682553231p-60},
    {0x1.769652df22f7ep-1, 0x1.3445f7544e0efp-57},
    {0x1.70c79eba33c07p-1, -0x1.58b71227465a1p-55},
    {0x1.6b0ff72deb89dp-1, -0x1.dabf5975c0c02p-57},
    {0x1.656f00bf5796ap-1, 0x1.93e6dd6872d13p-55},
    {0x1.5fe4615e98e8fp-1, -0x1.5613923fd9eeep-55},
    {0x1.5a6fc061433c8p-1, -0x1.759d4ac130208p-57},
    {0x1.5510c67cd2591p-1, -0x1.aa344fa804df1p-55},
    {0x1.4fc71dc135627p-1, -0x1.a771b057709c4p-56},
    {0x1.4a9271936fd09p-1, -0x1.4edd8a92eb584p-56},
    {0x1.45726ea84fb88p-1, -0x1.0a0249fec9629p-56},
    {0x1.4066c2ff39127p-1, -0x1.1a901b1ee2bd6p-57},
    {0x1.3b6f1ddd05a92p-1, -0x1.b9d0de68e1c71p-55},
    {0x1.368b2fc6f960ap-1, -0x1.85314b9559e64p-61},
    {0x1.31baaa7dca843p-1, -0x1.50456628532fp-63},
    {0x1.2cfd40f8bdcaep-1, -0x1.55b1912202da3p-57},
    {0x1.2852a760d5c59p-1, -0x1.7e1c8edb2d3bfp-55},
    {0x1.23ba930c1568bp-1, -0x1.b61343fc21a3bp-64},
    {0x1.1f34ba78d5666p-1, 0x1.2ef4c41cd7256p-55},
    {0x1.1ac0d5492c0dcp-1, -0x1.229736e5c8d3ap-56},
    {0x1.165e9c3e67663p-1, -0x1.333023ef6f763p-57},
    {0x1.120dc934993e8p-1, -0x1.5353ad174351dp-55},
    {0x1.0dce171e34e7fp-1, 0x1.ec0c2c70c6ca9p-55},
    {0x1.099f41ffbe58p-1, 0x1.be9229f8beebep-56},
    {0x1.058106eb8a6aap-1, -0x1.ec80931328666p-55},
    {0x1.017323fd9002p-1, 0x1.b08c1550c28b5p-55},
    {0x1.faeab0ae9381dp-2, -0x1.a51f1ec38b049p-57},
    {0x1.f30ec8375038bp-2, -0x1.f7ba74c90576fp-60},
    {0x1.eb5210d6270b7p-2, 0x1.a8b38238cb5aap-57},
    {0x1.e3b40ebefcd7ep-2, 0x1.4bbf0f4cffc58p-56},
    {0x1.dc3448110daaep-2, -0x1.61c5f183ad4bep-58},
    {0x1.d4d244cf4ea9ep-2, -0x1.ad6ddc4792f5p-58},
    {0x1.cd8d8ed8ee386p-2, -0x1.4fb4ada0efe97p-56},
    {0x1.c665b1e1f1e0dp-2, 0x1.066bfc732c207p-60},
    {0x1.bf5a3b6bf18b7p-2, -0x1.d3c783efb77a1p-56},
    {0x1.b86ababeef8dfp-2, -0x1.334b253f3eafbp-59},
    {0x1.b196c0e24d229p-2, 0x1.e0e8891248b73p-58},
    {0x1.aadde095dad4bp-2, 0x1.00953b6ea1c6p-56},
    {0x1.a43fae4b0474ep-2, -0x1.edef1c1e9d2e5p-58},
    {0x1.9dbbc01e18268p-2, 0x1.9a4cddcf699b7p-57},
    {0x1.9751adcfa81c1p-2, 0x1.48f27c0d202b3p-59},
    {0x1.910110be06976p-2, 0x1.c14c2e7d1c9a4p-59},
    {0x1.8ac983dedbc65p-2, 0x1.263b6f5ec55a5p-57},
    {0x1.84aaa3b8d514ep-2, -0x1.7e46d4e1d1416p-58},
    {0x1.7ea40e5d6d8fap-2, 0x1.bbea189925bacp-56},
    {0x1.78b56362cef38p-2, -0x1.ca8a4270fadf5p-57},
};
constexpr Wide kFine[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.ffe000fffaaacp-1, -0x1.110e38ea0e93fp-67},
    {0x1.ffc003ffd556bp-1, -0x1.57776c16f56e8p-55},
    {0x1.ffa008ff7006cp-1, -0x1.032b19d123451p-59},
    {0x1.ff800ffeaacp-1, -0x1.1105b0c308f0ap-57},
    {0x1.ff6018fd65896p-1, 0x1.da602ea07496ep-55},
    {0x1.ff4023fb806bfp-1, 0x1.f9b9fe43bd0dcp-55},
    {0x1.ff2030f8db72bp-1, -0x1.809724c6bff7fp-57},
    {0x1.ff003ff556aa9p-1, -0x1.dd27df7d27de1p-55},
    {0x1.fee050f0d2228p-1, 0x1.41aeae4dbda6fp-56},
    {0x1.fec063eb2deb9p-1, 0x1.f80b892045751p-55},
    {0x1.fea078e44a18cp-1, 0x1.7d796ca59d787p-56},
    {0x1.fe808fdc06bfp-1, -0x1.896822948720ap-56},
    {0x1.fe60a8d243f54p-1, -0x1.478edeccf3867p-56},
    {0x1.fe40c3c6e1d48p-1, -0x1.4fd9f96a511a8p-55},
    {0x1.fe20e0b9c077bp-1, -0x1.a21dfae9427a6p-55},
    {0x1.fe00ffaabffbcp-1, -0x1.c72970f73da82p-56},
    {0x1.fde12099c07fap-1, 0x1.2af8ccf7c585ep-55},
    {0x1.fdc14386a2245p-1, 0x1.240651e87f61cp-57},
    {0x1.fda16871450cbp-1, -0x1.46ec9cf20fed4p-57},
    {0x1.fd818f59895dbp-1, -0x1.fd2d348e2e2e5p-55},
    {0x1.fd61b83f4f3e2p-1, 0x1.5715cfb06b389p-55},
    {0x1.fd41e32276d71p-1, -0x1.c8479770b6275p-56},
    {0x1.fd221002e0534p-1, 0x1.a626d0d12d87ap-59},
    {0x1.fd023ee06bdfap-1, 0x1.b1772eb04b398p-57},
    {0x1.fce26fbaf9ab1p-1, -0x1.17f090824fc8p-56},
    {0x1.fcc2a29269e66p-1, -0x1.5eb4ce8025ea6p-58},
    {0x1.fca2d7669cc47p-1, -0x1.2fafe046ccf42p-56},
    {0x1.fc830e37727a1p-1, -0x1.87dcb121deee8p-56},
    {0x1.fc634704cb3e1p-1, -0x1.ed57c65675428p-57},
    {0x1.fc4381ce87494p-1, -0x1.a21cda86ba15ap-57},
    {0x1.fc23be9486d66p-1, 0x1.e2d7333c3b907p-55},
    {0x1.fc03fd56aa225p-1, -0x1.a00d03b3359dep-59},
    {0x1.fbe43e14d16bcp-1, -0x1.d6e5a2f97202ep-55},
    {0x1.fbc480cedcf36p-1, 0x1.aa8e1f2b352aep-58},
    {0x1.fba4c584acfcp-1, 0x1.19bc0f4636697p-56},
    {0x1.fb850c3621ca5p-1, 0x1.463028c1ba471p-56},
    {0x1.fb6554e31ba5p-1, 0x1.a9149923f4f8cp-56},
    {0x1.fb459f8b7ad4cp-1, 0x1.7c08d55efc342p-57},
    {0x1.fb25ec2f1fa43p-1, 0x1.59a2a1be98c48p-55},
    {0x1.fb063acdea6p-1, 0x1.59ecb9a922d32p-56},
    {0x1.fae68b67bb56dp-1, -0x1.f4fcad6ecfac3p-55},
    {0x1.fac6ddfc72d92p-1, -0x1.8a1c87928af8cp-59},
    {0x1.faa7328bf139ap-1, -0x1.2182a154a34c3p-56},
    {0x1.fa87891616ccdp-1, 0x1.0327e3b064928p-56},
    {0x1.fa67e19ac3e94p-1, 0x1.a719ef017b268p-55},
    {0x1.fa483c19d8e78p-1, 0x1.4dde2ca9e7694p-60},
    {0x1.fa2898933622p-1, -0x1.1fac813bceea3p-56},
    {0x1.fa08f706bbf54p-1, -0x1.d10fc51b2d2f4p-55},
    {0x1.f9e957744abfap-1, 0x1.278e7fbf08a4ap-55},
    {0x1.f9c9b9dbc2e1bp-1, -0x1.0bc5fde424712p-57},
    {0x1.f9aa1e3d04bdcp-1, -0x1.997ef0309028bp-58},
    {0x1.f98a8497f0b83p-1, 0x1.a6a1d4d9092d7p-55},
    {0x1.f96aecec67377p-1, 0x1.366b8e151ca16p-61},
    {0x1.f94b573a48a3cp-1, 0x1.1bbf8e1e80643p-61},
    {0x1.f92bc38175677p-1, 0x1.1d14652311242p-55},
    {0x1.f90c31c1cdeedp-1, 0x1.195266e1a8627p-55},
    {0x1.f8eca1fb32a82p-1, 0x1.d44f98f4b3c46p-60},
    {0x1.f8cd142d84039p-1, 0x1.562a969c5cb3fp-57},
    {0x1.f8ad8858a2736p-1, -0x1.7e468bd76e7c8p-55},
    {0x1.f88dfe7c6e6bap-1, 0x1.5a229b5e357dfp-55},
    {0x1.f86e7698c8629p-1, 0x1.d11bf989fbd48p-55},
    {0x1.f84ef0ad90d05p-1, -0x1.0384def09d3b6p-55},
    {0x1.f82f6cbaa82eep-1, -0x1.f24ca07764865p-55},
};

// a + b exactly, as Hi + Lo, for |a| >= |b| or a = 0 (Dekker).
Wide FastTwoSum(LREAL a, LREAL b) {
  const LREAL s = a + b;
  return {s, b - (s - a)};
}

// a as Hi + Lo, each of at most 26 bits (Veltkamp), so that products of halves are exact.
Wide Split(LREAL a) {
  const LREAL c = 134217729.0 * a;  // 2^27 + 1
  const LREAL hi = c - (c - a);
  return {hi, a - hi};
}

// a b exactly, as Hi + Lo, without a fused multiply-add (Dekker).
Wide TwoProduct(LREAL a, LREAL b) {
  const Wide x = Split(a);
  const Wide y = Split(b);
  const LREAL p = a * b;
  return {p, ((x.Hi * y.Hi - p) + x.Hi * y.Lo + x.Lo * y.Hi) + x.Lo * y.Lo};
}

// The product of two double-doubles, to about 2^-104 of it.
Wide Multiply(Wide a, Wide b) {
  const Wide p = TwoProduct(a.Hi, b.Hi);
  return FastTwoSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

}  // namespace

// x = -n/4096 + r with n = 64 j + k and |r| <= 2^-13, so e^x = e^(-j/64) e^(-k/4096) e^r, each
// factor as a double-double, e^r - 1 from its Taylor series to r^7/7!. Every step is exact or
// errs by about 2^-104 of its result, the whole by less than 2^-101 of e^x, some 2^-48 units in
// the last place. For |x| >= 2^-13 no e^x lies nearer than 2^-29 units to a midpoint between two
// LREALs, so there the bound alone makes the rounding right. Below, the scale is exactly 1, and
// the arguments -(2i + 1) 2^-54 put e^x within x^2/2 of a midpoint (2^-56 units for -2^-54);
// that these round right as well rests on the last additions, and is shown, as for every other
// REAL in [-1, 0], by comparing each result with MPFR's (tests/exp).
LREAL Exp(REAL x) {
  if (!(x >= -1.0F && x <= 0.0F)) {
    return std::numeric_limits<LREAL>::quiet_NaN();  // never a table index out of range
  }
  // x 4096 and its fraction are exact, and so is r in REAL: where n > 0, x and n/4096 are
  // multiples of x's last bit, 2^-37 or more, and |r| <= 2^-13 needs at most 24 bits of them.
  // (Rounding x 4096 + 1/2 in REAL could give n one too high, and r 25 bits.)
  const REAL scaled = x * -4096.0F;
  int n = static_cast<int>(scaled);
  if (scaled - static_cast<REAL>(n) > 0.5F) {
    ++n;
  }
  const LREAL r = static_cast<LREAL>(x + static_cast<REAL>(n) * 0x1p-12F);
  const Wide scale = Multiply(kCoarse[n >> 6], kFine[n & 63]);

  // r has at most 24 bits, so r^2 is exact. r^3/6 as a double-double: r^2 split into 12 bits and
  // the rest, 1/6 into 17 bits and the rest, so that the leading product of the three is exact.
  const LREAL r2 = r * r;
  const LREAL c = 2199023255553.0 * r2;  // 2^41 + 1
  const LREAL r2Hi = c - (c - r2);
  const LREAL sixthHi = 0x1.5555p-3;
  const LREAL sixthLo = 1.0 / 1572864.0;  // 1/6 - sixthHi
  const LREAL cubeHi = (r2Hi * r) * sixthHi;
  const LREAL cubeLo = ((r2 - r2Hi) * r) * sixthHi + (r2 * r) * sixthLo;
  const LREAL tail =
      (r2 * r2) * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0 + r * (1.0 / 5040.0))));
  const Wide linear = FastTwoSum(r, 0.5 * r2);
  const Wide cubic = FastTwoSum(linear.Hi, cubeHi);
  const Wide series = {cubic.Hi, cubic.Lo + (linear.Lo + (cubeLo + tail))};

  // scale (1 + series) = scale.Hi + (scale.Hi series + scale.Lo (1 + series)).
  const Wide product = TwoProduct(scale.Hi, series.Hi);
  const LREAL low = product.Lo + (scale.Hi * series.Lo + scale.Lo * (1.0 + series.Hi));
  const Wide sum = FastTwoSum(scale.Hi, product.Hi);
  return sum.Hi + (sum.Lo + low);
}

}  // namespace korvan
