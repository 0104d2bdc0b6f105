using Microsoft.EntityFrameworkCore;
using Shop.Domain;

namespace Shop.Data
{
    public sealed class ShopDbContext : DbContext
    {
        public ShopDbContext(DbContextOptions<ShopDbContext> options)
            : base(options)
        {
        }

        public DbSet<Order> Orders => Set<Order>();

        public DbSet<Customer> Customers => Set<Customer>();

        protected override void OnModelCreating(ModelBuilder modelBuilder)
        {
            modelBuilder.Entity<Order>(order =>
            {
                order.HasKey(o => o.Id);
                order.Property(o => o.CustomerId).HasMaxLength(64).IsRequired();
                order.Property(o => o.Status).HasConversion<string>();
                order.OwnsMany(o => o.Lines, line =>
                {
                    line.Property(l => l.Sku).HasMaxLength(32);
                    line.OwnsOne(l => l.UnitPrice);
                });
            });
            modelBuilder.Entity<Customer>(customer =>
            {
                customer.HasKey(c => c.Id);
                customer.OwnsOne(c => c.ShippingAddress);
            });
        }
    }
}
