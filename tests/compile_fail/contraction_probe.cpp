// The PID's integral, i + ((T / Ti) K) e, without the library's arithmetic guard: built with a
// compiler's default contraction and a target with fused multiply-adds, it must contract, which
// shows that the same build of a library source contracts nothing only because of the guard.
float Integral(float integral, float ratio, float gain, float error) {
  return integral + (ratio * gain) * error;
}
