-- Particles: an n-body simulation of 128 bodies under softened gravity, float fields of
-- records, leapfrog steps (see particles.qel).
local BODIES, STEPS, EVERY = 128, 250, 50
local DT, SOFT = 0.01, 0.05
local floor, sqrt = math.floor, math.sqrt

local seed = 1234567
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local function uniform(scale)
  return (rnd() % 2001 - 1000) * scale / 1000.0
end

local function accelerate(b)
  for i = 1, BODIES do
    local p = b[i]
    p.ax, p.ay, p.az = 0.0, 0.0, 0.0
  end
  for i = 1, BODIES do
    local bi = b[i]
    for j = i + 1, BODIES do
      local bj = b[j]
      local dx = bj.x - bi.x
      local dy = bj.y - bi.y
      local dz = bj.z - bi.z
      local d2 = dx * dx + dy * dy + dz * dz + SOFT
      local inv = 1.0 / (d2 * sqrt(d2))
      local fi = bj.m * inv
      local fj = bi.m * inv
      bi.ax = bi.ax + dx * fi
      bi.ay = bi.ay + dy * fi
      bi.az = bi.az + dz * fi
      bj.ax = bj.ax - dx * fj
      bj.ay = bj.ay - dy * fj
      bj.az = bj.az - dz * fj
    end
  end
end

local function kick(b, h)
  for i = 1, BODIES do
    local p = b[i]
    p.vx = p.vx + p.ax * h
    p.vy = p.vy + p.ay * h
    p.vz = p.vz + p.az * h
  end
end

local function drift(b, h)
  for i = 1, BODIES do
    local p = b[i]
    p.x = p.x + p.vx * h
    p.y = p.y + p.vy * h
    p.z = p.z + p.vz * h
  end
end

local function report(b, step)
  local kinetic, potential, spread = 0.0, 0.0, 0.0
  for i = 1, BODIES do
    local p = b[i]
    kinetic = kinetic + 0.5 * p.m * (p.vx * p.vx + p.vy * p.vy + p.vz * p.vz)
    spread = spread + sqrt(p.x * p.x + p.y * p.y + p.z * p.z)
    for j = i + 1, BODIES do
      local q = b[j]
      local dx = q.x - p.x
      local dy = q.y - p.y
      local dz = q.z - p.z
      potential = potential - p.m * q.m / sqrt(dx * dx + dy * dy + dz * dz + SOFT)
    end
  end
  print(string.format("step %3d: kinetic %.3f potential %.3f total %.3f mean radius %.3f", step,
    kinetic, potential, kinetic + potential, spread / BODIES))
end

local body = {}
for i = 1, BODIES do
  local p = {}
  p.x = uniform(4.0)
  p.y = uniform(4.0)
  p.z = uniform(1.0)
  p.vx = -p.y * 0.3 + uniform(0.05)
  p.vy = p.x * 0.3 + uniform(0.05)
  p.vz = uniform(0.05)
  p.m = (1 + rnd() % 10) / 100.0
  body[i] = p
end
accelerate(body)
report(body, 0)
for step = 1, STEPS do
  kick(body, DT / 2)
  drift(body, DT)
  accelerate(body)
  kick(body, DT / 2)
  if step % EVERY == 0 then report(body, step) end
end
