# Particles: an n-body simulation of 128 bodies under softened gravity, float members of
# records, leapfrog steps (see particles.qel).
import math

BODIES, STEPS, EVERY = 128, 250, 50
DT, SOFT = 0.01, 0.05
seed = 1234567


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


def uniform(scale):
    return (rnd() % 2001 - 1000) * scale / 1000.0


class Body:
    __slots__ = ("x", "y", "z", "vx", "vy", "vz", "ax", "ay", "az", "m")


def accelerate(b):
    for p in b:
        p.ax = p.ay = p.az = 0.0
    for i in range(BODIES):
        bi = b[i]
        for j in range(i + 1, BODIES):
            bj = b[j]
            dx = bj.x - bi.x
            dy = bj.y - bi.y
            dz = bj.z - bi.z
            d2 = dx * dx + dy * dy + dz * dz + SOFT
            inv = 1.0 / (d2 * math.sqrt(d2))
            fi = bj.m * inv
            fj = bi.m * inv
            bi.ax += dx * fi
            bi.ay += dy * fi
            bi.az += dz * fi
            bj.ax -= dx * fj
            bj.ay -= dy * fj
            bj.az -= dz * fj


def kick(b, h):
    for p in b:
        p.vx += p.ax * h
        p.vy += p.ay * h
        p.vz += p.az * h


def drift(b, h):
    for p in b:
        p.x += p.vx * h
        p.y += p.vy * h
        p.z += p.vz * h


def report(b, step):
    kinetic = potential = spread = 0.0
    for i in range(BODIES):
        p = b[i]
        kinetic += 0.5 * p.m * (p.vx * p.vx + p.vy * p.vy + p.vz * p.vz)
        spread += math.sqrt(p.x * p.x + p.y * p.y + p.z * p.z)
        for j in range(i + 1, BODIES):
            q = b[j]
            dx = q.x - p.x
            dy = q.y - p.y
            dz = q.z - p.z
            potential -= p.m * q.m / math.sqrt(dx * dx + dy * dy + dz * dz + SOFT)
    print("step %3d: kinetic %.3f potential %.3f total %.3f mean radius %.3f"
          % (step, kinetic, potential, kinetic + potential, spread / BODIES))


def main():
    body = []
    for i in range(BODIES):
        p = Body()
        p.x = uniform(4.0)
        p.y = uniform(4.0)
        p.z = uniform(1.0)
        p.vx = -p.y * 0.3 + uniform(0.05)
        p.vy = p.x * 0.3 + uniform(0.05)
        p.vz = uniform(0.05)
        p.m = (1 + rnd() % 10) / 100.0
        body.append(p)
    accelerate(body)
    report(body, 0)
    for step in range(1, STEPS + 1):
        kick(body, DT / 2)
        drift(body, DT)
        accelerate(body)
        kick(body, DT / 2)
        if step % EVERY == 0:
            report(body, step)


main()
